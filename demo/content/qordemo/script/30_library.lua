-- The library: a hidden-object scene with its task list and the achievement for finding everything.

Demo.HiddenObjects = { "book", "candle", "feather", "hourglass", "teacup" }

function Demo.EnterLibrary()
    local left = 0
    for _, name in ipairs(Demo.HiddenObjects) do
        if Object.GetShown(Demo.Get("/Locations/Library/" .. name)) then
            left = left + 1
        end
    end
    Demo.Track("EnterLibrary", { left = tostring(left) })
    if not Demo.Offers(Game, "GetTaskEntry") then
        return
    end
    local task = Game:GetTaskEntry("library")
    if TaskList.GetState(task) == TaskListNodeState.NotStarted then
        TaskList.Start(task, true)
        Achievement.Start("Librarian")
        Demo.Say("[story]library")
    end
end

function Demo.FoundObject(object)
    local name = Scriptable.GetName(object)
    Game:PlaySound("found", -1, false)
    local centre = Demo.Centre(object)
    Object.EmitParticlesTo(Demo.Get("/Interface/sparkles"), "burst", Demo.Get("/Interface/sparkles"), centre, 12)
    Object.Hide(object)
    -- The object's line in the task panel goes with it.
    local line = Demo.Get("/Locations/Library/task_" .. name)
    if line then
        Object.Hide(line)
    end
    if Demo.Offers(Game, "GetTaskEntry") then
        TaskList.Complete(Game:GetTaskEntry("library/" .. name))
        Achievement.AddProgress("Librarian", 1)
    end
    Demo.Track("FoundObject", { object = name })
end

-- The global event of a finished task: the whole list of the library is done.
function Demo.LibraryDone()
    Demo.Say("[story]library_done")
    Demo.Track("TaskFinished", { task = "library" })
end

function Demo.AchievementUnlocked(name)
    local toast = Demo.Get("/Interface/achievement")
    Object.SetLabel(toast, "[ui]achievement", "[achievements]" .. name)
    Object.Show(toast)
    Object.StartEffect(toast, "slide")
    Scriptable.SetTimer(toast, 0, 4)
    Game:PlaySound("achievement", -1, false)
    Demo.Track("Achievement", { name = name })
end
