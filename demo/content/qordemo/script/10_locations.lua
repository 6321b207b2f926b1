-- Moving between locations and close-ups.

-- The interface (inventory, hint, menu button) belongs to the play locations only; the close-up's
-- back button shows while a close-up is the current location.
function Demo.ShowInterfaceFor(location)
    local interface = Game:GetScene(Demo.Paths.interface)
    local path = Scriptable.GetPath(location)
    if Demo.PlayLocations[path] then
        Scene.Activate(interface)
    else
        Scene.Deactivate(interface)
    end
    local back = Demo.Get("/Interface/zoom_closebutton")
    Object.SetShown(back, Scriptable.GetType(location) == "Zoom")
end

function Demo.GoTo(path)
    local target = Game:GetScene(path)
    local current = Game:GetCurrentLocation()
    if target == nil or target == current then
        return
    end
    if current then
        Scene.ExitLocation(current)
        -- A close-up lies over its location: entering one keeps the location below it drawn, and
        -- leaving it for that location does not enter the location again.
        local leavingZoom = Scriptable.GetType(current) == "Zoom"
        if Scriptable.GetType(target) ~= "Zoom" then
            Scene.Deactivate(current)
            if leavingZoom and Scene.GetParentScene(current) ~= target then
                Scene.Deactivate(Scene.GetParentScene(current))
            end
        end
    end
    Game:SetCurrentLocation(target)
    Scene.Activate(target)
    Scene.EnterLocation(target)
    Demo.ShowInterfaceFor(target)
    local music = Scene.GetMusic(target)
    if music ~= "" then
        Game:PlayMusic(music)
    end
    Demo.Track("ChangeLocation", { location = Scriptable.GetName(target) })
    Demo.WatchReady(target)
    Demo.RestartGlint()
    -- Saves (while saving is on) and preloads the locations nearby.
    Game:OnChangedLocation()
end

-- Links carry the scene they lead to in their property "target" (the hint search reads it too).
function Demo.FollowLink(link)
    local target = Scriptable.GetProperty(link, "target")
    if target then
        Game:PlaySound("click", -1, false)
        Demo.GoTo(Scriptable.GetPath(target))
    end
end

function Demo.CloseZoom()
    local current = Game:GetCurrentLocation()
    if current and Scriptable.GetType(current) == "Zoom" then
        Demo.Click()
        Demo.GoTo(Scriptable.GetPath(Scene.GetParentScene(current)))
    end
end

function Demo.EnterGarden()
    Demo.Say("[story]garden")
end

function Demo.EnterHall()
    local door = Demo.Get("/Locations/Hall/library_door")
    if Object.GetLocked(door) then
        Demo.Say("[story]hall")
    end
end

-- Logos: the intro video, then the menu; a click skips it.
function Demo.StartIntro()
    local video = Demo.Get("/Locations/Logos/intro")
    Object.Temp_SetVideoParams(video, "video/intro.ogv", false)
    Object.SetVideoLooped(video, false)
    Object.PlayVideo(video)
end

function Demo.EndIntro()
    local video = Demo.Get("/Locations/Logos/intro")
    Object.StopVideo(video)
    Demo.GoTo(Demo.Paths.menu)
end
