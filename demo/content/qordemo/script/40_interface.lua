-- The interface: hint button, glint, menu button, the close-up's back button and the messages.

Demo.HintRecharge = 6
-- The first glint of a place comes soon after arriving, the next ones at a slower pace.
Demo.GlintFirst = 2
Demo.GlintInterval = 9

function Demo.MarkHint(marker, object)
    if not object then
        Object.Hide(marker)
        return
    end
    local size = Object.GetSize(marker)
    Object.SetPosition(marker, Demo.Centre(object) - Point(size[1] / 2, size[2] / 2))
    Object.Show(marker)
    Object.StopEffect(marker, "fade")
    Object.StartEffect(marker, "fade")
end

-- The hint: the next thing to do here (with the item to use on it), or the first link towards the
-- nearest place that has something to do.
function Demo.Hint(button)
    local hint = Game:GetHint()
    Game:PlaySound("hint", -1, false)
    Demo.MarkHint(Demo.Get("/Interface/hint_marker"), hint[1])
    Demo.MarkHint(Demo.Get("/Interface/hint_marker2"), hint[2])
    if not hint[1] then
        Demo.Say("[story]no_hint")
    end
    Object.SetLocked(button, true)
    Object.SetAlpha(button, 0.5)
    Scriptable.SetTimer(button, 0, Demo.HintRecharge)
    -- The object to act on (or the link to take) and the item to use on it, when the hint names one.
    Demo.Track("Hint", {
        object = hint[1] and Scriptable.GetName(hint[1]) or "",
        item = hint[2] and Scriptable.GetName(hint[2]) or nil,
    })
end

function Demo.HintRecharged(button)
    Object.SetLocked(button, false)
    Object.SetAlpha(button, 1)
end

-- Every few seconds a sparkle marks something worth a look in the current place.
function Demo.Glint(glint)
    Scriptable.SetTimer(glint, 0, Demo.GlintInterval)
    local target = Game:GetGlint()
    if not target then
        return
    end
    local size = Object.GetSize(glint)
    Object.SetPosition(glint, Demo.Centre(target) - Point(size[1] / 2, size[2] / 2))
    Object.SetShown(glint, true)
    Object.StopEffect(glint, "twinkle")
    Object.StartEffect(glint, "twinkle")
    Game:PlaySound("sparkle", 0.5, false)
    Demo.Track("Glint", { object = Scriptable.GetName(target) })
end

-- Each place counts its glints from the moment the player arrives.
function Demo.RestartGlint()
    local glint = Demo.Get("/Interface/glint")
    if glint then
        Scriptable.SetTimer(glint, 0, Demo.GlintFirst)
    end
end

function Demo.BackToMenu()
    Demo.Click()
    Demo.Track("ExitToMenu", {})
    Game:ExitToMainMenu()
end

-- The drawn cursor follows the mouse; hardware cursors move by themselves.
function Demo.MoveCursor()
    local cursor = Game:GetCursorObject()
    if cursor then
        Object.SetPosition(cursor, Game:GetCurrentMousePos())
    end
    Demo.CheckReady()
end
