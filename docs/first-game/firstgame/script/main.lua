-- The game's logic. The engine runs every .lua file of this folder, in name order, each time a game
-- is loaded; the scene files' handlers call the functions defined here.
Bell = { rings = 0 }

-- The bell's Click handler: a sound, and a label that counts.
function Bell.Ring(bell)
    Bell.rings = Bell.rings + 1
    Game:PlaySound("bell", -1, false)
    Object.SetLabel(bell, "[bell]rung", Bell.rings)
    -- print writes to standard output, where you (and the engine's test of this game) can follow it.
    local ringing = Game:IsSoundPlaying("bell") and " (ringing)" or ""
    print("The bell says: " .. Object.GetLabelUTF8Text(bell) .. ringing)
end

-- The cursors scene's Update handler: the drawn cursor follows the mouse.
function Bell.FollowMouse()
    local cursor = Game:GetCursorObject()
    if cursor then
        Object.SetPosition(cursor, Game:GetCurrentMousePos())
    end
end

-- Called by the engine each time a game is loaded, before the first frame.
function InitializeGame()
    -- The engine draws as fast as it can: waiting for the display's refresh keeps it from using a
    -- whole processor core.
    Game:SetCVar("cvVSync", true)
    print("The belfry is open.")
end
