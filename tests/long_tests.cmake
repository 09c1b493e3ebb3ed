# Read by ctest once the tests are listed. Without timings of an earlier run (a fresh checkout has none),
# ctest starts the tests in the order they are listed, and a run on few cores can end with one long test
# left alone for minutes; these start first, longest first. Seconds under the sanitizers on two cores.
# A name no longer listed is passed over.
set(orb99_long_tests
    UnreadFrames.SkippingThemChangesNoTraceLineAndNoPicture 218
    Monkey.RoadsReachTheScreensDeepInTheMenusTheSameWayEachTime 155
    HumanProgramRun.AHumanSideCallsTheTossAndConfirmsItsSetPlays 86
    Monkey.On3DDrawingOnlyTheFramesLookedAtChangesNothing 90
    HardwareRoad.TitleRoadRunsOnTheDeviceTheSameEveryTime 76
    IntroMovie.PicturesAndSoundInterleavedAsThePlayerReadsThem 60
    Determinism.ASecondRunWritesTheSameBytes 60
    MatchFrameProbe.EveryScenesFrameIsWrittenAndTwoRunsAgree 56
    SoundBuilder.WritesTheSameBytesAgain 53
    HwScreens.TheBackgroundShowsThroughItsFadeAndWholeWhenItEnds 43
    ReplayRoad.AScriptedViewerRunsTheSameEveryTime 35
    TitleRoad.AScriptedSessionRunsTheSameEveryTime 34
    FriendlyRoad.AnExhibitionSetUpInTheMenusIsPlayedTheSameEveryTime 34
    InGameMenuRoad.ResumeGoesOnWithTheSameMatchOnBothDisplays 100
    InGameMenuRoad.AReplayThroughTheBounceIsSavedAndViewedOnBothDisplays 95)
while(orb99_long_tests)
    list(POP_FRONT orb99_long_tests name cost)
    set_tests_properties(${name} PROPERTIES COST ${cost})
endwhile()
