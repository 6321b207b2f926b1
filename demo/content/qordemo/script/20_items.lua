-- Items: picked up in a location, kept in the inventory bar, taken in hand and used on objects.

-- Each item of a location has an inventory twin in the interface, named in its property
-- "inventory_item"; the twin's slot in the bar is its property "slot".
Demo.SlotOrigin = Point(343, 943)
Demo.SlotStep = 112

function Demo.SlotPosition(slot)
    return Point(Demo.SlotOrigin[1] + slot * Demo.SlotStep, Demo.SlotOrigin[2])
end

function Demo.PickUp(item)
    local twin = Scriptable.GetProperty(item, "inventory_item")
    if not twin then
        return
    end
    Game:PlaySound("pickup", -1, false)
    Object.Hide(item)
    Object.SetPosition(twin, Demo.SlotPosition(Scriptable.GetProperty(twin, "slot") or 0))
    Object.Show(twin)
    Demo.Say("[story]picked", Scriptable.GetProperty(twin, "name_key"))
    Demo.Track("PickItem", { item = Scriptable.GetName(twin) })
end

function Demo.SelectedItem()
    return Scriptable.GetProperty(Game, "selected_item")
end

-- Taking an item in hand: it follows the mouse (the interface's update moves it) and lets clicks
-- through to the objects below it.
function Demo.TakeItem(item)
    if Demo.SelectedItem() then
        return
    end
    Demo.Click()
    Scriptable.SetProperty(Game, "selected_item", item)
    Object.SetPickingType(item, PickingType.None)
end

function Demo.ReturnItem(item)
    Scriptable.SetProperty(Game, "selected_item", nil)
    Object.SetPickingType(item, PickingType.Object)
    Object.SetPosition(item, Demo.SlotPosition(Scriptable.GetProperty(item, "slot") or 0))
end

-- The engine calls this when an item in hand is clicked on an object that has no use for it.
function Game.StopUsingItem(game)
    local item = Demo.SelectedItem()
    if item then
        Demo.ReturnItem(item)
        Demo.Say("[story]no_use")
    end
end

function Demo.FollowMouse()
    local item = Demo.SelectedItem()
    if item then
        local size = Object.GetSize(item)
        Object.SetPosition(item, Game:GetCurrentMousePos() - Point(size[1] / 2, size[2] / 2))
    end
end

-- The key opens the library door: the door's sequence plays the creak, fades the door and unlocks
-- the way, with input blocked meanwhile.
function Demo.UseKeyOnDoor(door, item)
    Demo.ReturnItem(item)
    Object.Hide(item)
    Object.StartSequence(door, "open")
    Demo.Track("UseItem", { item = Scriptable.GetName(item), target = Scriptable.GetName(door) })
end

function Demo.DoorOpening(door)
    Game:PlaySound("door_creak", -1, false)
    Object.StartEffect(door, "fade")
end

function Demo.DoorOpened(door)
    Object.SetLocked(door, false)
    Demo.Say("[story]door_open")
    Demo.Track("DoorOpened", { door = Scriptable.GetName(door) })
end

function Demo.DoorLocked(door)
    Demo.Say("[story]locked")
end
