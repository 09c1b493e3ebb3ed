# Read by ctest once the suites are listed. Without timings of an earlier run (a fresh checkout has none),
# ctest starts the tests in the order they are listed, and a run on few cores can end with one long suite
# left alone for minutes; these start first, longest first. Seconds under the sanitizers, two suites
# side by side on a busy machine. A name no longer listed is passed over. The suites split test by test
# (suite_tests.cmake) are named here by their long tests.
set(orb99_long_tests
    frontend/MatchRoad.TheFirstQuartersSirenIsToldWhole 80
    frontend/CompetitionRoad.AHumanMatchPlayedToTheFinalSirenGoesOnToTheNextRound 60
    frontend/UnreadFrames.SkippingThemChangesNoTraceLineAndNoPictureOn3D 75
    frontend/InGameMenuRoad.EveryWaitOfAPersonsSideGoesOnAfterResumeOnBothDisplays 45
    hwdisplay/HardwareRoad.TitleRoadRunsOnTheDeviceTheSameEveryTime 37
    presentation/SoundBuilder 29
    match/MatchRunProbe 26
    frontend/InGameMenuRoad.AReplayThroughTheBounceIsSavedAndViewedOnBothDisplays 26
    frontend/InGameMenuRoad.ResumeGoesOnWithTheSameMatchOnBothDisplays 26
    hwdisplay/HardwareRoad.TheReplayViewerShowsItsPanelFromPlayAndFromASavedReplay 26
    frontend/FriendlyRoad 26
    tools/Monkey.On3DDrawingOnlyTheFramesLookedAtChangesNothing 24
    match/HumanProgramRun 24
    presentation/ReplayRoad 24
    assetgen/Determinism 24
    hwdisplay/HardwareRoad.EveryStatisticsPageShowsTheWordsOfTheSoftwareDisplay 24
    frontend/HwScreens.TheBackgroundShowsThroughItsFadeAndWholeWhenItEnds 23
    frontend/MenusRoad.AFileSavedAsTheBrowserFadesInIsToldOfOnAScreenThatShows 23
    win/MovieProbe 22
    tools/Monkey.RoadsReachTheScreensDeepInTheMenusTheSameWayEachTime 21
    hwdisplay/HardwareRoad.FileBrowserScreensShowTheirPicturesAndPopUpsHideTheWordsBeneath 21
    frontend/UnreadFrames.SkippingThemChangesNoTraceLineAndNoPictureOnTheSoftwareDisplay 19
    frontend/TitleRoad 18
    assetgen/IntroMovie 16
    platform/RealWindow.TheIntroGivesWayToTheGamesWindow 16
    platform/RealWindow.TheMenusEntryLeadsToTheWelcomeAndSoundScreens 14
    frontend/CompetitionRoad.ASeasonTheComputerPlaysAloneRunsToThePremiers 14
    cmn/Library 14)
while(orb99_long_tests)
    list(POP_FRONT orb99_long_tests name cost)
    set_tests_properties(${name} PROPERTIES COST ${cost})
endwhile()
