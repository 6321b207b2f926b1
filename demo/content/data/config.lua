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
    -- The whole design stays on screen in every window shape: the inventory bar, the hint and the
    -- menu button lie along the bottom edge and the close-up's back button in a corner, which the
    -- engine's default minimum rectangle would crop on a wide window.
    cvMinVisibleRectX = 0,
    cvMinVisibleRectY = 0,
    cvMinVisibleRectWidth = 1542,
    cvMinVisibleRectHeight = 1024,
}
