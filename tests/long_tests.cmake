# Read by ctest once the suites are listed. Without timings of an earlier run (a fresh checkout has none),
# ctest starts the tests in the order they are listed, and a run on few cores can end with one long suite
# left alone for minutes; these start first, longest first. Seconds under the sanitizers, two suites
# side by side on a busy machine. A name no longer listed is passed over. The suites split test by test
# (suite_tests.cmake) are named here by their long tests.
set(orb99_long_tests
    frontend/MatchRoad.TheFirstQuartersSirenIsToldWhole 92
    frontend/UnreadFrames.SkippingThemChangesNoTraceLineAndNoPictureOn3D 79
    match/PauseResume 79
    frontend/CompetitionRoad.AHumanMatchPlayedToTheFinalSirenGoesOnToTheNextRound 60
    presentation/SoundBuilder 53
    tools/Monkey.ALoadedMachineMakesNoHang 52
    assetgen/Determinism 48
    frontend/InGameMenuRoad.AKickMeterLeftForThePauseGoesOnFromWhereItStood 48
    frontend/InGameMenuRoad.EveryWaitOfAPersonsSideGoesOnAfterResumeOnBothDisplays 45
    frontend/MatchSettingsRoad 45
    tools/Monkey.AFreezeIsAFindingUnlessThePhaseWaitsForThePerson 42
    tools/Monkey.RoadsReachTheScreensDeepInTheMenusTheSameWayEachTime 41
    frontend/InGameMenuRoad.ACentreBounceLeftForThePauseGoesOnAfterResume 38
    hwdisplay/HardwareRoad.TitleRoadRunsOnTheDeviceTheSameEveryTime 37
    presentation/MatchFrameProbe 37
    match/HumanProgramRun 34
    DocsCommands.EveryFencedCommandRuns 34
    frontend/HwScreens.TheBackgroundShowsThroughItsFadeAndWholeWhenItEnds 31
    hwdisplay/HardwareRoad.AViewedReplayLoadsBehindTheHardwareLoadingPicture 31
    frontend/InGameMenuRoad.ResumeGoesOnWithTheSameMatchOnBothDisplays 30
    match/MatchRunProbe 29
    tools/Monkey.On3DDrawingOnlyTheFramesLookedAtChangesNothing 28
    tools/Monkey.APadSidesEndAtTheTossIsChosenByThePlayer 28
    hwdisplay/HardwareRoad.TheReplayViewerShowsItsPanelFromPlayAndFromASavedReplay 26
    frontend/InGameMenuRoad.TheControlledMansNameIsUpAgainAfterResumeAtABallUp 25
    frontend/InGameMenuRoad.AReplayThroughTheBounceIsSavedAndViewedOnBothDisplays 24
    frontend/FriendlyRoad 24
    presentation/ReplayRoad 24
    assetgen/IntroMovie 24
    frontend/MenusRoad.AFileSavedAsTheBrowserFadesInIsToldOfOnAScreenThatShows 23
    hwdisplay/HardwareRoad.EveryStatisticsPageShowsTheWordsOfTheSoftwareDisplay 22
    win/MovieProbe 22
    hwdisplay/HardwareRoad.FileBrowserScreensShowTheirPicturesAndPopUpsHideTheWordsBeneath 21
    hwdisplay/HardwareRoad.TheRunnersReportWritesControllersAndDifficultyLikeItsEntries 21
    presentation/HardwareMatchFrame 21
    presentation/MatchLoop 21
    platform/RealWindow.WithoutASoundDeviceTheStartSaysOnlyThat 21
    frontend/KeyPressRoad.EachMatchKeyActsOnceAfterAScreenOfTheInGameMenu 20
    frontend/UnreadFrames.SkippingThemChangesNoTraceLineAndNoPictureOnTheSoftwareDisplay 19
    platform/RealWindow.TheIntroGivesWayToTheGamesWindow 19
    frontend/SettingsFromPauseRoad.MatchOptions 19
    frontend/TitleRoad 18
    platform/RealWindow.TheMenusEntryLeadsToTheWelcomeAndSoundScreens 14
    frontend/CompetitionRoad.ASeasonTheComputerPlaysAloneRunsToThePremiers 14
    cmn/Library 14)
while(orb99_long_tests)
    list(POP_FRONT orb99_long_tests name cost)
    set_tests_properties(${name} PROPERTIES COST ${cost})
endwhile()
