-- Read at start in a state without libraries: only the table Config counts. Its fields name the
-- engine's configuration variables.
Config = {
    cvPublisherName = "QOR",
    cvGameName = "Lantern Manor",
    -- The data root is "./" .. lower-cased short name .. "/": the folder "qordemo" beside "data".
    cvShortGameName = "QorDemo",
    cvDefaultLanguage = "en",
    cvSaveOnChangeLocation = true,
    cvMusicFadeSpeed = 0.8,
    cvPixelPickingAlphaThreshold = 16,
}
