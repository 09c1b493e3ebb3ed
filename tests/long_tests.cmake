# Read by ctest once the tests are listed. Without timings of an earlier run (a fresh checkout has none),
# ctest starts the tests in the order they are listed, and a run on few cores can end with one long test
# left alone for minutes; these start first, longest first. Seconds, roughly, under the sanitizers.
# A name no longer listed is passed over.
set(orb99_long_tests
    UnreadFrames.SkippingThemChangesNoTraceLineAndNoPicture 350
    HumanProgramRun.OnThe3DDisplayTheSameKeysCallTheTossAndPlayGoesOn 260
    HardwareRoad.TitleRoadRunsOnTheDeviceTheSameEveryTime 260
    HwScreens.TheBackgroundShowsThroughItsFadeAndWholeWhenItEnds 180
    HumanProgramRun.AHumanSideCallsTheTossAndConfirmsItsSetPlays 170
    FriendlyRoad.AnExhibitionSetUpInTheMenusIsPlayedTheSameEveryTime 130
    IntroMovie.PicturesAndSoundInterleavedAsThePlayerReadsThem 120
    Determinism.ASecondRunWritesTheSameBytes 90)
while(orb99_long_tests)
    list(POP_FRONT orb99_long_tests name cost)
    set_tests_properties(${name} PROPERTIES COST ${cost})
endwhile()
