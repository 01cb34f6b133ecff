// SPDX-License-Identifier: MIT
// The platform contract's rows for the process: DosExitList, DosExit and
// DosGetInfoBlocks.
#pragma once

#include "tests/contract/contract_rows.h"

namespace contract {

// ---- Exit routines that say when they run.

inline void routine_a(ULONG code) { say("a tc=" + std::to_string(code)); }
// Hands control back at once: nothing after EXLST_EXIT runs.
inline void routine_b(ULONG code) {
  say("b tc=" + std::to_string(code));
  DosExitList(EXLST_EXIT, nullptr);
  say("b went on after EXLST_EXIT");
}
// Ends the process again, with another status.
inline void routine_c(ULONG code) {
  say("c tc=" + std::to_string(code));
  DosExit(EXIT_PROCESS, 9);
}
inline void routine_removed(ULONG /*code*/) { say("removed ran"); }
// Cut short by a failure of its own, after the process said success.
inline void routine_fails(ULONG code) {
  say("fails tc=" + std::to_string(code));
  DosExit(EXIT_PROCESS, 1);
}
// Meets a signal, where the platform has any, and goes on.
template <typename P>
void routine_meets_a_signal(ULONG code) {
  if constexpr (requires { P::deliver_interrupt(); }) {
    P::deliver_interrupt();
  }
  say("signalled tc=" + std::to_string(code));
}

}  // namespace contract

// Routines run in ascending invocation order (equal orders as added), with
// TC_EXIT; each runs once, control never comes back after EXLST_EXIT, and
// the process ends with the status DosExit first gave.
TYPED_TEST_P(PlatformContract, ExitListRunsInOrderOnceAndKeepsTheFirstStatus) {
  const contract::ChildLines end = contract::in_child([] {
    TypeParam::start({});
    TypeParam::end_process([] {
      expect_equal(DosExitList(EXLST_EXIT, nullptr), ERROR_INVALID_FUNCTION,
                   "EXLST_EXIT outside the exit list");
      DosExitList((0x20U << 8) | EXLST_ADD, contract::routine_c);
      DosExitList((0x10U << 8) | EXLST_ADD, contract::routine_b);
      DosExitList((0x30U << 8) | EXLST_ADD, contract::routine_removed);
      DosExitList((0x10U << 8) | EXLST_ADD, contract::routine_a);
      expect_equal(DosExitList((0x10U << 8) | EXLST_ADD, contract::routine_a),
                   ERROR_INVALID_PARAMETER, "added twice");
      expect_equal(DosExitList(EXLST_REMOVE, contract::routine_removed),
                   NO_ERROR, "remove");
      DosExit(EXIT_PROCESS, 3);
    });
  });
  EXPECT_EQ(end.status, 3);
  EXPECT_EQ(end.said, (std::vector<std::string>{"b tc=0", "a tc=0", "c tc=0"}));
}

// Once DosExit has begun the end, a signal cuts no routine short, and a
// routine that ends the process again with a failure of its own makes the
// end report that failure, where the process had said success.
TYPED_TEST_P(PlatformContract, EndRunsWholeAndReportsARoutinesFailure) {
  const contract::ChildLines end = contract::in_child([] {
    TypeParam::start({});
    TypeParam::end_process([] {
      DosExitList((0x10U << 8) | EXLST_ADD,
                  contract::routine_meets_a_signal<TypeParam>);
      DosExitList((0x20U << 8) | EXLST_ADD, contract::routine_fails);
      DosExitList((0x30U << 8) | EXLST_ADD, contract::routine_a);
      DosExit(EXIT_PROCESS, 0);
    });
  });
  EXPECT_EQ(end.status, 1);
  EXPECT_EQ(end.said, (std::vector<std::string>{"signalled tc=0", "fails tc=0",
                                                "a tc=0"}));
}

// The thread's block is the one whose chain the handlers go on, the same
// at every call; the process's block has a command line and an
// environment.
TYPED_TEST_P(PlatformContract, InfoBlocksHoldTheChainAndTheProcess) {
  contract::in_child([] {
    TypeParam::start({});
    const std::size_t mark = TypeParam::requests().size();
    PTIB tib = nullptr;
    PPIB pib = nullptr;
    expect_equal(DosGetInfoBlocks(&tib, &pib), NO_ERROR, "blocks");
    if (tib == nullptr || pib == nullptr) {
      contract::note("a block is missing");
      return;
    }
    expect_equal(pib->pib_pchcmd != nullptr && pib->pib_pchenv != nullptr, true,
                 "command line and environment");
    auto registered = handler('a', XCPT_CONTINUE_SEARCH);
    DosSetExceptionHandler(&registered.registration);
    expect_equal(tib->tib_pexchain, PVOID{&registered.registration},
                 "the chain's head");
    PTIB again = nullptr;
    PPIB pib_again = nullptr;
    DosGetInfoBlocks(&again, &pib_again);
    expect_equal(again, tib, "the same thread block");
    DosUnsetExceptionHandler(&registered.registration);
    expect_equal(tib->tib_pexchain, PVOID{nullptr},
                 "the chain's head once unset");
    expect_equal(
        contract::requests_since<TypeParam>(mark),
        (std::vector<std::string>{
            "DosGetInfoBlocks -> rc=0", "DosSetExceptionHandler -> rc=0",
            "DosGetInfoBlocks -> rc=0", "DosUnsetExceptionHandler -> rc=0"}),
        "trace");
  });
}
