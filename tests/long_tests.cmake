# Read by ctest once the suites are listed. Without timings of an earlier run (a fresh checkout has none),
# ctest starts the tests in the order they are listed, and a run on few cores can end with one long suite
# left alone for minutes; these start first, longest first. Seconds under the sanitizers, eight suites
# side by side. A name no longer listed is passed over. The suites split test by test (suite_tests.cmake)
# are named here by their long tests.
set(orb99_long_tests
    frontend/UnreadFrames.SkippingThemChangesNoTraceLineAndNoPictureOn3D 110
    hwdisplay/HardwareRoad.TitleRoadRunsOnTheDeviceTheSameEveryTime 103
    tools/Monkey.On3DDrawingOnlyTheFramesLookedAtChangesNothing 102
    assetgen/Determinism 66
    presentation/SoundBuilder 66
    frontend/HwScreens.TheBackgroundShowsThroughItsFadeAndWholeWhenItEnds 60
    presentation/MatchFrameProbe 59
    tools/Monkey.RoadsReachTheScreensDeepInTheMenusTheSameWayEachTime 55
    match/HumanRun 52
    frontend/InGameMenuRoad.AReplayThroughTheBounceIsSavedAndViewedOnBothDisplays 48
    frontend/InGameMenuRoad.ResumeGoesOnWithTheSameMatchOnBothDisplays 44
    match/MatchRunProbe 43
    match/HumanProgramRun 41
    assetgen/IntroMovie 39
    frontend/FriendlyRoad 35
    platform/RealWindow.TheMenusEntryLeadsToTheWelcomeAndSoundScreens 32
    frontend/UnreadFrames.SkippingThemChangesNoTraceLineAndNoPictureOnTheSoftwareDisplay 30
    frontend/MenusRoad.AFileSavedAsTheBrowserFadesInIsToldOfOnAScreenThatShows 27
    win/MovieProbe 26
    presentation/ReplayRoad 25
    frontend/HwScreens.TheExitFadesDarkenThePictureToBlackFrameByFrame 25
    cmn/Library 23
    platform/RealWindow.TheIntroGivesWayToTheGamesWindow 22
    frontend/CompetitionRoad.ASeasonTheComputerPlaysAloneRunsToThePremiers 21
    platform/RealWindow.WithoutASoundDeviceTheStartSaysOnlyThat 21)
while(orb99_long_tests)
    list(POP_FRONT orb99_long_tests name cost)
    set_tests_properties(${name} PROPERTIES COST ${cost})
endwhile()
