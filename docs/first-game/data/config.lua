-- Read first, in a Lua state without libraries: only the table Config counts. Each field sets the
-- engine's configuration variable of that name.
Config = {
    -- The window's title, and with the publisher the folder of saves and profiles.
    cvPublisherName = "QOR Examples",
    cvGameName = "First Game",
    -- The data root is this name lower-cased: the folder "firstgame" beside "data".
    cvShortGameName = "FirstGame",
    cvDefaultLanguage = "en",
    -- The design size every position and size of the scene files is given in; the window shows it
    -- letterboxed. The minimum visible rectangle is the part no window shape may crop.
    cvEmulatedResolutionX = 800,
    cvEmulatedResolutionY = 600,
    cvMinVisibleRectX = 0,
    cvMinVisibleRectY = 0,
    cvMinVisibleRectWidth = 800,
    cvMinVisibleRectHeight = 600,
}
