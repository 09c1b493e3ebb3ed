// The exerciser's measure of the real time a machine gave a program: what a loaded machine withholds is
// not given, while a program that loops or sleeps for good is given all of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "monkey/given_time.h"

namespace {

using monkey::GivenTime;
using monkey::ThreadLook;

constexpr uint64_t MS = 1000000;

struct Look {
    uint64_t interval_ms;
    std::map<std::string, ThreadLook> threads;
};

struct Case {
    const char* what;
    std::vector<Look> looks;
    uint64_t given_ms;
};

ThreadLook thread(char state, uint64_t ran_ms, uint64_t waited_ms) {
    return {state, ran_ms * MS, waited_ms * MS};
}

TEST(GivenTime, WhatTheMachineWithheldIsNotGiven) {
    const std::vector<Case> cases = {
        {"asleep for good: every look given",
         {{50, {{"1", thread('S', 10, 0)}}},
          {50, {{"1", thread('S', 10, 0)}}},
          {50, {{"1", thread('S', 10, 0)}}}},
         150},
        {"looping: running each look, given",
         {{50, {{"1", thread('R', 40, 0)}}},
          {50, {{"1", thread('R', 90, 0)}}},
          {50, {{"1", thread('R', 140, 0)}}}},
         150},
        {"sharing a processor: its waiting taken off as it grows",
         {{50, {{"1", thread('R', 10, 40)}}}, {50, {{"1", thread('R', 15, 85)}}}},
         15},
        {"ready but not run since the last look: its wait is not counted yet, the time is not given",
         {{50, {{"1", thread('R', 10, 40)}}},
          {3000, {{"1", thread('R', 10, 40)}}},
          {3000, {{"1", thread('R', 10, 40)}}},
          // It runs at last and its count takes in the whole wait: no more than the time since the last look.
          {50, {{"1", thread('R', 12, 6040)}}}},
         10},
        {"waiting on the disk or stopped: not given",
         {{50, {{"1", thread('S', 10, 0)}}},
          {400, {{"1", thread('D', 11, 0)}}},
          {2000, {{"1", thread('T', 11, 0)}}},
          {2000, {{"1", thread('t', 11, 0)}}},
          {50, {{"1", thread('S', 11, 0)}}}},
         100},
        {"a thread that sleeps while another is held back: not given",
         {{50, {{"1", thread('S', 10, 0)}, {"2", thread('R', 5, 10)}}},
          {3000, {{"1", thread('S', 10, 0)}, {"2", thread('R', 5, 10)}}}},
         40},
        {"a thread's waiting before it ended stays taken; a new thread brings all of its own",
         {{100, {{"1", thread('S', 10, 0)}, {"2", thread('R', 20, 30)}}},
          {100, {{"1", thread('S', 10, 0)}, {"3", thread('R', 5, 60)}}}},
         110},
    };
    for (const Case& c : cases) {
        GivenTime given;
        uint64_t total = 0;
        for (const Look& look : c.looks)
            total = given.look(look.interval_ms * MS, look.threads);
        EXPECT_EQ(total, c.given_ms * MS) << c.what;
    }
}

} // namespace
