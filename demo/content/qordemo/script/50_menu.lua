-- The main menu, the profiles and the options.

function Demo.EnterMenu()
    Game:PlayMusic("music_menu")
    Demo.RefreshMenu()
end

function Demo.RefreshMenu()
    local menu = Demo.Paths.menu
    local name = Game:GetReadableProfileName()
    Object.SetShown(Demo.Get(menu .. "continue"), Game:SaveStateExists())
    Object.SetLabel(Demo.Get(menu .. "profile_name"), "[menu]profile", name)
    local profiles = Demo.Paths.profiles
    -- The only profile cannot go.
    local last = #Game:GetProfileList() < 2
    local delete = Demo.Get(profiles .. "delete")
    Object.SetLocked(delete, last)
    Object.SetAlpha(delete, last and 0.5 or 1)
    Object.SetLabel(Demo.Get(profiles .. "current"), "[menu]profile", name)
    if name ~= Demo.ShownProfile then
        Demo.ShownProfile = name
        Demo.Track("MenuProfile", { profile = name })
    end
end

function Demo.NewGame()
    Demo.Click()
    -- A new game replaces the profile's saved game.
    Game:DeleteSaveState()
    Game:SetSaveDisabled(false)
    -- The achievement counts the finds of one game: a new game starts it over unless it is won.
    if not Achievement.GetAchieved(Demo.Achievement) then
        Achievement.ResetProgress(Demo.Achievement)
    end
    Demo.Track("NewGame", { profile = Game:GetCurrentProfileName() })
    Demo.GoTo(Demo.Paths.garden)
end

function Demo.Continue()
    Demo.Click()
    Demo.Track("Continue", { profile = Game:GetCurrentProfileName() })
    Game:LoadGame(true)
end

function Demo.Quit()
    Demo.Click()
    Demo.Track("Quit", {})
    Game:SetEndGame(true)
end

-- Profiles: the next free name "Player N", switching in list order, deleting the current one.
function Demo.FreeProfileName()
    local n = 1
    while Game:ProfileExists("Player " .. n) do
        n = n + 1
    end
    return "Player " .. n
end

-- Deleting a profile takes its saves with it, so the panel asks first: its buttons give way to the
-- question and the answers until one is chosen.
local function ShowDeleteQuestion(asking)
    local profiles = Demo.Paths.profiles
    for _, name in ipairs({ "create", "next", "delete", "back" }) do
        Object.SetShown(Demo.Get(profiles .. name), not asking)
    end
    for _, name in ipairs({ "confirm_question", "confirm_yes", "confirm_no" }) do
        Object.SetShown(Demo.Get(profiles .. name), asking)
    end
end

function Demo.OpenProfiles()
    Demo.Click()
    ShowDeleteQuestion(false)
    Scene.Activate(Game:GetScene(Demo.Paths.profiles))
    Demo.RefreshMenu()
    Demo.Track("OpenProfiles", { profiles = tostring(#Game:GetProfileList()) })
end

function Demo.CloseProfiles()
    Demo.Click()
    Scene.Deactivate(Game:GetScene(Demo.Paths.profiles))
    Demo.RefreshMenu()
    Demo.Track("CloseProfiles", { profiles = tostring(#Game:GetProfileList()) })
end

function Demo.CreateProfile()
    Demo.Click()
    local name = Demo.FreeProfileName()
    Game:CreateProfile(name)
    Demo.Track("CreateProfile", { profile = name })
    Demo.RefreshMenu()
end

function Demo.NextProfile()
    Demo.Click()
    local list = Game:GetProfileList()
    local current = Game:GetCurrentProfileName()
    for i, name in ipairs(list) do
        if name == current then
            local nextName = list[i % #list + 1]
            Game:SetCurrentProfile(nextName)
            Demo.Track("SwitchProfile", { profile = nextName })
            break
        end
    end
    Demo.RefreshMenu()
end

function Demo.DeleteProfile()
    Demo.Click()
    if #Game:GetProfileList() < 2 then
        return
    end
    local name = Game:GetReadableProfileName()
    Object.SetLabel(Demo.Get(Demo.Paths.profiles .. "confirm_question"), "[menu]confirm_delete", name)
    ShowDeleteQuestion(true)
    Demo.Track("AskDeleteProfile", { profile = Game:GetCurrentProfileName() })
end

function Demo.ConfirmDeleteProfile()
    Demo.Click()
    ShowDeleteQuestion(false)
    if #Game:GetProfileList() < 2 then
        return
    end
    local name = Game:GetCurrentProfileName()
    Game:DeleteProfile(name)
    Demo.Track("DeleteProfile", { profile = name })
    Demo.RefreshMenu()
end

function Demo.CancelDeleteProfile()
    Demo.Click()
    ShowDeleteQuestion(false)
    Demo.Track("KeepProfile", { profile = Game:GetCurrentProfileName() })
end

-- Options, opened from the menu or from the pause overlay: volumes in steps of a quarter and the
-- choice of hardware cursors.
-- The options in force, as the analytics line of opening and closing the box shows them.
local function Options()
    return {
        music = Demo.Percent(Game:GetMusicVolume()),
        sounds = Demo.Percent(Game:GetGlobalSoundVolume()),
        cursor = Game:GetUseHardwareCursors() and "hardware" or "drawn",
    }
end

function Demo.OpenOptions()
    Demo.Click()
    Scene.Activate(Game:GetScene(Demo.Paths.options))
    Demo.RefreshOptions()
    Demo.Track("OpenOptions", Options())
end

-- The options belong to the profile: closing the box writes them to its file.
function Demo.CloseOptions()
    Demo.Click()
    Scene.Deactivate(Game:GetScene(Demo.Paths.options))
    Game:SaveProfileData()
    Demo.Track("CloseOptions", Options())
end

local function NextStep(volume)
    local stepped = math.floor(volume * 4 + 0.5) + 1
    if stepped > 4 then
        stepped = 0
    end
    return stepped / 4
end

function Demo.RefreshOptions()
    local options = Demo.Paths.options
    Object.SetLabel(Demo.Get(options .. "music"), "[options]music", Game:GetMusicVolume() * 100)
    Object.SetLabel(Demo.Get(options .. "sounds"), "[options]sounds", Game:GetGlobalSoundVolume() * 100)
    Object.SetLabel(Demo.Get(options .. "cursor"),
        Game:GetUseHardwareCursors() and "[options]cursor_hardware" or "[options]cursor_drawn")
end

function Demo.Percent(volume)
    return tostring(math.floor(volume * 100 + 0.5))
end

function Demo.ChangeMusicVolume()
    Demo.Click()
    Game:SetMusicVolume(NextStep(Game:GetMusicVolume()))
    Demo.RefreshOptions()
    Demo.Track("MusicVolume", { volume = Demo.Percent(Game:GetMusicVolume()) })
end

function Demo.ChangeSoundVolume()
    Game:SetGlobalSoundVolume(NextStep(Game:GetGlobalSoundVolume()))
    Demo.Click()
    Demo.RefreshOptions()
    Demo.Track("SoundVolume", { volume = Demo.Percent(Game:GetGlobalSoundVolume()) })
end

function Demo.ToggleCursor()
    Demo.Click()
    Game:SetUseHardwareCursors(not Game:GetUseHardwareCursors())
    Demo.RefreshOptions()
    Demo.Track("CursorKind", { kind = Game:GetUseHardwareCursors() and "hardware" or "drawn" })
end
