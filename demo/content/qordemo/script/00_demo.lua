-- Lantern Manor, the QOR demo game. The scripts reach the engine only through its function tables
-- (Scriptable, Scene, Object, Game, TaskList, Achievement). Handlers in the scene files are one line
-- each and call the functions of the table Demo defined in this folder.

Demo = {}

-- Scene paths the scripts use.
Demo.Paths = {
    logos = "/Locations/Logos/",
    menu = "/Locations/MainMenu/",
    profiles = "/Locations/MainMenu/Profiles/",
    garden = "/Locations/Garden/",
    hall = "/Locations/Hall/",
    desk = "/Locations/Hall/Desk/",
    library = "/Locations/Library/",
    interface = "/Interface/",
    options = "/OptionBox/",
}

-- Locations the player plays in (as opposed to the menu and the logos), where the interface shows.
Demo.PlayLocations = {
    ["/Locations/Garden/"] = true,
    ["/Locations/Hall/"] = true,
    ["/Locations/Hall/Desk/"] = true,
    ["/Locations/Library/"] = true,
}

function Demo.Get(path)
    return Game:Get(path)
end

function Demo.Click()
    Game:PlaySound("click", -1, false)
end

-- The centre of an object in design units (every scene of the demo covers the screen from 0, 0).
function Demo.Centre(object)
    local position = Object.GetAbsolutePosition(object)
    local size = Object.GetSize(object)
    return Point(position[1] + size[1] / 2, position[2] + size[2] / 2)
end

-- Analytics lines in the log mark each step of play ("[TEST ANALYTICS] TrackEvent ...").
function Demo.Track(event, parameters)
    Game:TrackEvent(event, parameters or {})
end

-- A short line of text above the inventory, in the current language.
function Demo.Say(key, ...)
    local message = Demo.Get("/Interface/message")
    if not message then
        return
    end
    Object.SetLabel(message, key, ...)
    Object.Show(message)
    Scriptable.SetTimer(message, 0, 3)
end

-- How long a place takes to show: once every shown object of the location (and of the interface over
-- it) has its pictures, "LocationReady" is tracked. Checked each frame by the cursors' update.
function Demo.WatchReady(location)
    Demo.Waiting = location
end

local function SceneReady(scene)
    for i = 0, Scene.GetObjectCount(scene) - 1 do
        local object = Scene.GetNthObject(scene, i)
        if Object.GetShown(object) and not Object.IsLoaded(object) then
            return false
        end
    end
    return true
end

function Demo.CheckReady()
    local location = Demo.Waiting
    if not location then
        return
    end
    if not SceneReady(location) then
        return
    end
    local interface = Game:GetScene(Demo.Paths.interface)
    if Scene.GetActive(interface) and not SceneReady(interface) then
        return
    end
    Demo.Waiting = nil
    Demo.Track("LocationReady", { location = Scriptable.GetName(location) })
end

-- Called by the engine each time a game is loaded: at start, on Continue and back at the menu.
function InitializeGame()
    -- The engine has no frame limiter: waiting for the display's refresh keeps an idle menu from
    -- taking a whole processor core.
    Game:SetCVar("cvVSync", true)
    -- The first start has no player yet: one is made, so that saves and achievements have a home.
    if #Game:GetProfileList() == 0 then
        local name = Demo.FreeProfileName()
        Game:CreateProfile(name)
        Demo.Track("CreateProfile", { profile = name })
    end
    if Game:GetFirstRun() then
        -- The logos and the intro video show once per run, before the menu.
        Game:SetFirstRun(false)
        local logos = Game:GetScene(Demo.Paths.logos)
        local menu = Game:GetScene(Demo.Paths.menu)
        if Game:GetCurrentLocation() == menu then
            Scene.Deactivate(menu)
            Scene.Activate(logos)
            Game:SetCurrentLocation(logos)
        end
    end
    local current = Game:GetCurrentLocation()
    if current then
        Scene.EnterLocation(current)
        Demo.ShowInterfaceFor(current)
        Demo.Track("GameLoaded", { location = Scriptable.GetName(current) })
        Demo.WatchReady(current)
        Demo.RestartGlint()
    end
end
