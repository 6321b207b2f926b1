-- Social back ends by platform (achievements, overlay, analytics); the engine reads "Win32". None here.
SocialModules = { Win32 = {} }
