-- Social back ends by platform; the engine reads the "Win32" entry. The test back end's analytics
-- module writes every tracked event to the log, where the end-to-end test reads the game's steps.
SocialModules = {
    Win32 = {
        Analytics = { API = "Test", Default = true },
    },
}
