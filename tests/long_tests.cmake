# Read by ctest once the suites are listed. Without timings of an earlier run (a fresh checkout has none),
# ctest starts the tests in the order they are listed, and a run on few cores can end with one long suite
# left alone for minutes; these start first, longest first. Seconds under the sanitizers, eight suites
# side by side. A name no longer listed is passed over.
set(orb99_long_tests
    frontend/UnreadFrames 167
    tools/Monkey 141
    frontend/InGameMenuRoad 111
    hwdisplay/HardwareRoad 101
    frontend/CompetitionRoad 90
    platform/RealWindow 81
    frontend/HwScreens 76
    presentation/SoundBuilder 60
    frontend/MenusRoad 58
    presentation/MatchFrameProbe 55
    match/HumanRun 52
    match/MatchRunProbe 50
    assetgen/IntroMovie 41
    presentation/ReplayRoad 37
    frontend/FriendlyRoad 37
    match/HumanProgramRun 36
    win/MovieProbe 29
    assetgen/Determinism 27
    cmn/Library 26
    frontend/TitleRoad 21)
while(orb99_long_tests)
    list(POP_FRONT orb99_long_tests name cost)
    set_tests_properties(${name} PROPERTIES COST ${cost})
endwhile()
