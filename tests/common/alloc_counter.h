#pragma once
// Counts every operator new of the process (plain, array, aligned, nothrow),
// for tests that check a warm frame allocates nothing. A test executable gets
// it by linking the warren_test_alloc library; it should be the only thing in
// that executable that replaces operator new.
//
// Unlike the benchmarks' counter (bench/common/alloc_counter.h) it leaves
// malloc alone, so the address sanitizer still sees and checks every block:
// new and delete meet in malloc and free.
//
//   const long before = test::allocations();
//   scene.frame(dt);
//   EXPECT_EQ(test::allocations() - before, 0);

namespace warren::test {

// operator new calls since the program started (deletes are not subtracted).
long allocations();

}  // namespace warren::test
