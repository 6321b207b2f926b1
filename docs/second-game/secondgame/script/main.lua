-- The game's logic. The engine runs every .lua file of this folder, in name order, each time a game
-- is loaded: at the start and again at Game:LoadGame. The Lua state and its globals stay from one
-- load to the next, so a table that must outlive a load is kept rather than made anew.
Second = Second or {}

-- Where the player is comes from the game's state, which a save keeps: what the Lua globals hold is
-- not saved.

-- Changing location: the engine does none of it by itself. The old location is told it is left and
-- stops being drawn, the Game records the new one, which is drawn and told it is entered; then
-- OnChangedLocation saves the game (cvSaveOnChangeLocation, while saving is not disabled) and loads
-- the locations next to the new one.
function Second.GoTo(target)
    local current = Game:GetCurrentLocation()
    if target == nil or target == current then
        return
    end
    if current then
        Scene.ExitLocation(current)
        Scene.Deactivate(current)
    end
    Game:SetCurrentLocation(target)
    Scene.Activate(target)
    Scene.EnterLocation(target)
    Game:OnChangedLocation()
    print("Now in " .. Scriptable.GetName(target) .. ".")
end

-- The doors are links: their property "target" is the location they lead to.
function Second.GoThrough(link)
    Second.GoTo(Scriptable.GetProperty(link, "target"))
end

-- The location scenes' handlers of FirstEnterLocation, EnterLocation and ExitLocation.
function Second.LocationEvent(scene, event)
    print(event .. " " .. Scriptable.GetName(scene))
end

-- The rug moves aside and shows the key; the rug is no longer what the hint points at.
function Second.MoveRug(rug)
    Object.SetPosition(rug, Point(20, 430))
    Object.SetPickingType(rug, PickingType.None)
    Object.SetHintTarget(rug, false)
    Object.SetShown("/Locations/Hall/key", true)
    print("Under the rug lies a key.")
end

-- The key of the hall goes into the inventory: the hall's key hides, the inventory's shows.
function Second.PickUpKey(key)
    Object.SetShown(key, false)
    Object.SetShown("/Interface/key", true)
    TaskList.Complete("study/find_key")
    print("The key is in the inventory.")
end

-- An item is "in hand" while the Game's property "selected_item" holds it. A click on an object then
-- sends that object "UsedItem;" and the item's path instead of Click, when it has a handler for it;
-- otherwise the engine calls Game.StopUsingItem. The item lets clicks through while it follows the
-- mouse.
function Second.TakeItem(item)
    if Scriptable.GetProperty(Game, "selected_item") then
        return
    end
    Scriptable.SetProperty(Game, "selected_item", item)
    Object.SetPickingType(item, PickingType.None)
    print("The key is in hand.")
end

function Second.ReturnItem(item)
    Scriptable.SetProperty(Game, "selected_item", nil)
    Object.SetPickingType(item, PickingType.Object)
    Object.SetPosition(item, Scriptable.GetProperty(item, "slot"))
end

-- Called by the engine when an item in hand is clicked on an object without a use for it.
function Game.StopUsingItem(game)
    local item = Scriptable.GetProperty(Game, "selected_item")
    if item then
        Second.ReturnItem(item)
        print("Nothing happens. The key goes back.")
    end
end

-- The door's "UsedItem;/Interface/key" handler: the key is used up and the door opens.
function Second.UnlockDoor(door, item)
    Second.ReturnItem(item)
    Object.SetShown(item, false)
    Object.SetLocked(door, false)
    TaskList.Complete("study/open_door")
    print("The key turns. The door is open.")
end

function Second.DoorLocked(door)
    print("The door is locked.")
end

-- The hint button: what the engine's hint search finds, and what to use on it.
function Second.Hint()
    local hint = Game:GetHint()
    local what = hint[1] and Scriptable.GetName(hint[1]) or "nothing"
    if hint[2] then
        what = what .. " with the " .. Scriptable.GetName(hint[2])
    end
    print("Hint: " .. what)
end

-- The handler of the global event "TaskListNodeFinished;study": the task's two steps are done.
function Second.TaskDone(path)
    print("Task done: " .. Game:GetTranslationFormatted(TaskList.GetDescriptionKey(path)))
end

-- The cursors scene's Update handler: the cursor, and an item in hand, follow the mouse.
function Second.FollowMouse()
    local mouse = Game:GetCurrentMousePos()
    local cursor = Game:GetCursorObject()
    if cursor then
        Object.SetPosition(cursor, mouse)
    end
    local item = Scriptable.GetProperty(Game, "selected_item")
    if item then
        Object.SetPosition(item, mouse - Point(30, 20))
    end
end

-- Called by the engine each time a game is loaded: at the start (a new game from the definition
-- files) and after Game:LoadGame.
function InitializeGame()
    Game:SetCVar("cvVSync", true)
    -- Saves go to the current profile: the first start makes one.
    if #Game:GetProfileList() == 0 then
        Game:CreateProfile("Player")
    end
    -- Continuing: every start builds a new game from the definition files; the player's save is
    -- loaded on request. LoadGame happens at the end of this frame and calls InitializeGame again.
    if Game:SaveStateExists() and not Second.continued then
        Second.continued = true
        print("Continuing the saved game.")
        Game:LoadGame(true)
        return
    end
    -- Ordinary saves (at a change of location, at the end) write the game only once this is off.
    Game:SetSaveDisabled(false)
    TaskList.Start("study", true)
    -- A label made from a translation key is saved as its text: set it again, in today's language.
    local note = "/Locations/Study/note"
    Object.SetLabel(note, "[study]note")
    print("The note says: " .. Object.GetLabelUTF8Text(note))
    -- The engine sends no location event for the location a game starts in.
    local here = Game:GetCurrentLocation()
    Scene.EnterLocation(here)
    print("Game ready in " .. Scriptable.GetName(here) .. " (" .. Game:GetCurrentLanguage() .. ")")
end
