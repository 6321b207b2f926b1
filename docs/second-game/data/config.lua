-- Read first, in a Lua state without libraries: only the table Config counts.
Config = {
    cvPublisherName = "QOR Examples",
    cvGameName = "Second Game",
    -- The data root: the folder "secondgame" beside "data".
    cvShortGameName = "SecondGame",
    cvDefaultLanguage = "en",
    cvEmulatedResolutionX = 800,
    cvEmulatedResolutionY = 600,
    cvMinVisibleRectX = 0,
    cvMinVisibleRectY = 0,
    cvMinVisibleRectWidth = 800,
    cvMinVisibleRectHeight = 600,
}
