-- The library: a hidden-object scene with its task list and the achievement for finding everything.

Demo.HiddenObjects = { "book", "candle", "feather", "hourglass", "teacup" }
Demo.LibraryTask = "library"
Demo.Achievement = "Librarian"

-- The task panel shows the task list itself: one line per child of the library's task, with the
-- child's text, for as long as the child is not completed. Saved games carry the task list, so the
-- panel is right after Continue too.
function Demo.RefreshTasks()
    local task = Game:GetTaskEntry(Demo.LibraryTask)
    local left = 0
    for i = 0, TaskList.GetChildrenCount(task) - 1 do
        local child = TaskList.GetNthChild(task, i)
        local line = Demo.Get(Demo.Paths.library .. "task_" .. TaskList.GetID(child))
        if line then
            local open = TaskList.GetState(child) ~= TaskListNodeState.Completed
            Object.SetLabel(line, TaskList.GetDescriptionKey(child))
            Object.SetShown(line, open)
            if open then
                left = left + 1
            end
        end
    end
    return left
end

function Demo.EnterLibrary()
    local left = 0
    for _, name in ipairs(Demo.HiddenObjects) do
        if Object.GetShown(Demo.Get(Demo.Paths.library .. name)) then
            left = left + 1
        end
    end
    Demo.Track("EnterLibrary", { left = tostring(left) })
    if TaskList.Start(Demo.LibraryTask, true) then
        Achievement.Start(Demo.Achievement)
        Demo.Track("TaskStarted", { task = Demo.LibraryTask })
        Demo.Say("[story]library")
    end
    Demo.Track("TaskPanel", { open = tostring(Demo.RefreshTasks()) })
end

function Demo.FoundObject(object)
    local name = Scriptable.GetName(object)
    Game:PlaySound("found", -1, false)
    local centre = Demo.Centre(object)
    Object.EmitParticlesTo(Demo.Get("/Interface/sparkles"), "burst", Demo.Get("/Interface/sparkles"), centre, 12)
    Object.Hide(object)
    Demo.Track("FoundObject", { object = name })
    -- Completing the last child finishes the library's task (its global event ends the search), and
    -- the last step of the achievement raises AchievementAchieved.
    TaskList.Complete(Demo.LibraryTask .. "/" .. name)
    Demo.RefreshTasks()
    Achievement.AddProgress(Demo.Achievement, 1)
end

-- The global event of a finished task: the whole list of the library is done.
function Demo.LibraryDone()
    Demo.Say("[story]library_done")
    Demo.Track("TaskFinished", { task = Demo.LibraryTask })
end

function Demo.AchievementUnlocked(name)
    local toast = Demo.Get("/Interface/achievement")
    Object.SetLabel(toast, "[ui]achievement", "[achievements]" .. name)
    Object.Show(toast)
    Object.StartEffect(toast, "slide")
    Scriptable.SetTimer(toast, 0, 4)
    Game:PlaySound("achievement", -1, false)
    Demo.Track("AchievementAchieved", { name = name })
end
