// SPDX-License-Identifier: MIT
// The host settings as text: every accepted form, and the refusals, each
// naming the setting that is wrong.
#include "platform/host/settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "platform/drivers/driver_registry.h"
#include "platform/drivers/emulated_port.h"
#include "platform/drivers/lp_port.h"
#include "platform/drivers/ppdev_port.h"
#include "tests/support/row_name.h"

namespace {

// What the chosen driver runs with: the options that its parser left, of
// its own record type, or that record's defaults when it left none.
template <typename Options>
Options options_of(const DriverChoice& choice) {
  if (choice.options == nullptr) {
    return Options{};
  }
  return dynamic_cast<const Options&>(*choice.options);
}

TEST(HostSettings, UnsetOrEmptyMeansTheDefaultEmulatedPortAndNothingElse) {
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    HostSettingsResult result = parse_host_settings(value, value, value);
    ASSERT_TRUE(result.ok) << result.error;
    const DriverChoice& driver = result.settings.driver;
    EXPECT_EQ(&chosen_driver(driver), &kEmulatedDriver);
    EXPECT_EQ(driver_table().front(), &kEmulatedDriver);
    // Its defaults, held without an allocation.
    EXPECT_EQ(driver.options, nullptr);
    EmulatedPortOptions options =
        options_of<EmulatedDriverOptions>(driver).port;
    EXPECT_EQ(options.status, 0x7f);
    EXPECT_EQ(options.reply, 1u);
    EXPECT_FALSE(options.fail_open);
    // And the port made from them answers so.
    std::unique_ptr<PortDriver> made = make_port_driver(driver);
    const auto* port = dynamic_cast<const EmulatedPort*>(made.get());
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->status_register(), 0x7f);
    EXPECT_TRUE(result.settings.trace_path.empty());
    EXPECT_TRUE(result.settings.faults.empty());
  }
}

struct EmulatedCase {
  const char* name;
  const char* text;
  BYTE status;
  ULONG reply;
  const char* fails;  // letters o, r, w, c for the requests told to fail

  friend void PrintTo(const EmulatedCase& c, std::ostream* os) {
    *os << c.text;
  }
};

class GoodEmulatedSetting : public testing::TestWithParam<EmulatedCase> {};

TEST_P(GoodEmulatedSetting, IsTakenAsWritten) {
  const EmulatedCase& c = GetParam();
  HostSettingsResult result = parse_host_settings(c.text, nullptr, nullptr);
  ASSERT_TRUE(result.ok) << result.error;
  const DriverChoice& driver = result.settings.driver;
  EXPECT_EQ(&chosen_driver(driver), &kEmulatedDriver);
  EmulatedPortOptions options = options_of<EmulatedDriverOptions>(driver).port;
  EXPECT_EQ(options.status, c.status);
  EXPECT_EQ(options.reply, c.reply);
  std::string fails = c.fails;
  EXPECT_EQ(options.fail_open, fails.find('o') != std::string::npos);
  EXPECT_EQ(options.fail_read, fails.find('r') != std::string::npos);
  EXPECT_EQ(options.fail_write, fails.find('w') != std::string::npos);
  EXPECT_EQ(options.fail_close, fails.find('c') != std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    , GoodEmulatedSetting,
    testing::Values(
        EmulatedCase{"EmulatedAlone", "emulated", 0x7f, 1, ""},
        EmulatedCase{"StatusZero", "emulated:status=0x00", 0x00, 1, ""},
        EmulatedCase{"UppercaseStatusAndNoReply",
                     "emulated:status=0XD8,reply=0", 0xd8, 0, ""},
        EmulatedCase{"ReplyOfAWholeBufferBeforeTheStatus",
                     "emulated:reply=4096,status=0xf", 0x0f, 4096, ""},
        EmulatedCase{"EveryRequestFails",
                     "emulated:fail=open,fail=read,fail=write,fail=close", 0x7f,
                     1, "orwc"},
        EmulatedCase{"FailedWriteWithALongerReply",
                     "emulated:fail=write,reply=3", 0x7f, 3, "w"}),
    RowName{});

TEST(HostSettings, NoneChoosesNoDriverAndHoldsNoOptions) {
  HostSettingsResult result = parse_host_settings("none", nullptr, nullptr);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(&chosen_driver(result.settings.driver), &kNoneDriver);
  EXPECT_EQ(result.settings.driver.options, nullptr);
  EXPECT_EQ(make_port_driver(result.settings.driver), nullptr);
}

struct PpdevCase {
  const char* name;
  const char* text;
  const char* path;

  friend void PrintTo(const PpdevCase& c, std::ostream* os) { *os << c.text; }
};

class GoodPpdevSetting : public testing::TestWithParam<PpdevCase> {};

TEST_P(GoodPpdevSetting, NamesThePortOrTakesTheDefault) {
  const PpdevCase& c = GetParam();
  HostSettingsResult result = parse_host_settings(c.text, nullptr, nullptr);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(&chosen_driver(result.settings.driver), &kPpdevDriver);
  EXPECT_EQ(options_of<PpdevDriverOptions>(result.settings.driver).path,
            c.path);
}

INSTANTIATE_TEST_SUITE_P(, GoodPpdevSetting,
                         testing::Values(PpdevCase{"PpdevOnItsDefaultPort",
                                                   "ppdev", "/dev/parport0"},
                                         PpdevCase{"PpdevOnANamedPort",
                                                   "ppdev:/dev/parport1",
                                                   "/dev/parport1"}),
                         RowName{});

struct LpCase {
  const char* name;
  const char* text;
  const char* path;  // Empty: the first device found at open.
  ULONG wait;

  friend void PrintTo(const LpCase& c, std::ostream* os) { *os << c.text; }
};

class GoodLpSetting : public testing::TestWithParam<LpCase> {};

TEST_P(GoodLpSetting, NamesTheDeviceAndTheWaitOrTakesTheDefaults) {
  const LpCase& c = GetParam();
  HostSettingsResult result = parse_host_settings(c.text, nullptr, nullptr);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(&chosen_driver(result.settings.driver), &kLpDriver);
  LpDriverOptions options = options_of<LpDriverOptions>(result.settings.driver);
  EXPECT_EQ(options.path, c.path);
  EXPECT_EQ(options.wait_milliseconds, c.wait);
}

INSTANTIATE_TEST_SUITE_P(
    , GoodLpSetting,
    testing::Values(LpCase{"LpAlone", "lp", "", 2000},
                    LpCase{"NamedDevice", "lp:/dev/lp1", "/dev/lp1", 2000},
                    LpCase{"NamedDeviceAndWait", "lp:/dev/usb/lp0,wait=500",
                           "/dev/usb/lp0", 500},
                    LpCase{"WaitAlone", "lp:wait=500", "", 500},
                    LpCase{"NoWait", "lp:wait=0", "", 0},
                    LpCase{"LongestWait", "lp:wait=60000", "", 60000},
                    LpCase{"LastWaitCounts", "lp:wait=1,wait=70", "", 70}),
    RowName{});

TEST(HostSettings, TraceNamesTheFileAsGiven) {
  HostSettingsResult result =
      parse_host_settings(nullptr, "out/trace.txt", nullptr);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.settings.trace_path, "out/trace.txt");
}

struct TraceTimeCase {
  const char* name;
  const char* text;  // null: unset
  bool timed;

  friend void PrintTo(const TraceTimeCase& c, std::ostream* os) {
    *os << c.name;
  }
};

class GoodTraceTime : public testing::TestWithParam<TraceTimeCase> {};

TEST_P(GoodTraceTime, OneTimesTheTraceAndZeroOrNothingLeavesItUntimed) {
  const TraceTimeCase& c = GetParam();
  HostSettingsResult result =
      parse_host_settings(nullptr, "trace.txt", nullptr, c.text);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.settings.trace_timed, c.timed);
  EXPECT_EQ(result.settings.trace_path, "trace.txt");
}

INSTANTIATE_TEST_SUITE_P(, GoodTraceTime,
                         testing::Values(TraceTimeCase{"Unset", nullptr, false},
                                         TraceTimeCase{"Empty", "", false},
                                         TraceTimeCase{"Zero", "0", false},
                                         TraceTimeCase{"One", "1", true}),
                         RowName{});

struct BadTraceTimeCase {
  const char* name;
  const char* text;
  const char* quoted;  // as the message shows it

  friend void PrintTo(const BadTraceTimeCase& c, std::ostream* os) {
    *os << c.name;
  }
};

class BadTraceTime : public testing::TestWithParam<BadTraceTimeCase> {};

TEST_P(BadTraceTime, IsRefusedOnOneLineNamingTheSettingAndItsValues) {
  const BadTraceTimeCase& c = GetParam();
  HostSettingsResult result =
      parse_host_settings(nullptr, "trace.txt", nullptr, c.text);
  ASSERT_FALSE(result.ok);
  EXPECT_EQ(result.error, std::string("PIOPORT_TRACE_TIME: ") + c.quoted +
                              " must be 0 (untimed) or 1 (timed)");
}

INSTANTIATE_TEST_SUITE_P(
    , BadTraceTime,
    testing::Values(BadTraceTimeCase{"Two", "2", "\"2\""},
                    BadTraceTimeCase{"LeadingZero", "01", "\"01\""},
                    BadTraceTimeCase{"TwoZeros", "00", "\"00\""},
                    BadTraceTimeCase{"Signed", "+1", "\"+1\""},
                    BadTraceTimeCase{"Negative", "-1", "\"-1\""},
                    BadTraceTimeCase{"Hex", "0x1", "\"0x1\""},
                    BadTraceTimeCase{"Word", "yes", "\"yes\""},
                    BadTraceTimeCase{"True", "true", "\"true\""},
                    BadTraceTimeCase{"BlankBefore", " 1", "\" 1\""},
                    BadTraceTimeCase{"BlankAfter", "0 ", "\"0 \""},
                    BadTraceTimeCase{"NewlineAfter", "1\n", "\"1\\n\""}),
    RowName{});

TEST(HostSettings, FailListGivesOneRulePerEntryInOrder) {
  HostSettingsResult result = parse_host_settings(
      nullptr, nullptr, "DosOpen#1=4,DosRead=30,DosExitList#12=1");
  ASSERT_TRUE(result.ok) << result.error;
  const std::vector<FaultRule>& faults = result.settings.faults;
  ASSERT_EQ(faults.size(), 3u);
  EXPECT_EQ(faults[0].service, Service::DosOpen);
  EXPECT_EQ(faults[0].call, 1u);
  EXPECT_EQ(faults[0].rc, 4u);
  EXPECT_EQ(faults[1].service, Service::DosRead);
  EXPECT_EQ(faults[1].call, 0u);  // every call
  EXPECT_EQ(faults[1].rc, 30u);
  EXPECT_EQ(faults[2].service, Service::DosExitList);
  EXPECT_EQ(faults[2].call, 12u);
  EXPECT_EQ(faults[2].rc, 1u);
}

TEST(HostSettings, EveryServiceButDosExitCanBeMadeToFail) {
  for (std::size_t i = 0; i < kServiceCount; ++i) {
    std::string entry =
        std::string(service_name(static_cast<Service>(i))) + "=31";
    HostSettingsResult result =
        parse_host_settings(nullptr, nullptr, entry.c_str());
    ASSERT_TRUE(result.ok) << entry << ": " << result.error;
    EXPECT_EQ(result.settings.faults.at(0).service, static_cast<Service>(i));
  }
  EXPECT_FALSE(parse_host_settings(nullptr, nullptr, "DosExit=1").ok);
}

struct BadCase {
  const char* name;
  const char* driver;
  const char* fail;
  const char* setting;  // named first in the error
  const char* mentions;

  // By name: some values hold control bytes.
  friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
};

class BadSetting : public testing::TestWithParam<BadCase> {};

TEST_P(BadSetting, IsRefusedNamingTheSettingAndTheProblem) {
  const BadCase& c = GetParam();
  HostSettingsResult result = parse_host_settings(c.driver, nullptr, c.fail);
  ASSERT_FALSE(result.ok);
  EXPECT_EQ(result.error.rfind(std::string(c.setting) + ": ", 0), 0u)
      << result.error;
  EXPECT_NE(result.error.find(c.mentions), std::string::npos) << result.error;
  // One line, and nothing in it that a terminal would act on.
  for (const char byte : result.error) {
    const auto code = static_cast<unsigned char>(byte);
    EXPECT_TRUE(code >= 0x20 && code != 0x7f)
        << "control byte " << static_cast<int>(code) << " in " << result.error;
  }
}

INSTANTIATE_TEST_SUITE_P(
    , BadSetting,
    testing::Values(
        BadCase{"UnknownDriver", "bogus", nullptr, "PIOPORT_DRIVER",
                "unknown driver \"bogus\""},
        BadCase{"UnknownDriverListsEveryDriversForms", "parallel:lpt1", nullptr,
                "PIOPORT_DRIVER",
                "unknown driver \"parallel\" (known: emulated[:OPTIONS], none, "
                "ppdev[:PATH], lp[:PATH][,wait=MS])"},
        BadCase{"DriverNamesAreLowercase", "Emulated", nullptr,
                "PIOPORT_DRIVER", "unknown driver"},
        BadCase{"EmptyOptionList", "emulated:", nullptr, "PIOPORT_DRIVER",
                "empty option"},
        BadCase{"EmptyOptionAtTheEnd", "emulated:reply=2,,", nullptr,
                "PIOPORT_DRIVER", "empty option"},
        BadCase{"UnknownEmulatedOption", "emulated:speed=9", nullptr,
                "PIOPORT_DRIVER", "unknown option \"speed\""},
        BadCase{"OptionWithoutValue", "emulated:status", nullptr,
                "PIOPORT_DRIVER", "needs a value"},
        BadCase{"StatusWithoutPrefix", "emulated:status=7f", nullptr,
                "PIOPORT_DRIVER", "hex byte"},
        BadCase{"StatusWithoutDigits", "emulated:status=0x", nullptr,
                "PIOPORT_DRIVER", "hex byte"},
        BadCase{"StatusAboveAByte", "emulated:status=0x100", nullptr,
                "PIOPORT_DRIVER", "hex byte"},
        BadCase{"StatusNotHex", "emulated:status=0xg0", nullptr,
                "PIOPORT_DRIVER", "hex byte"},
        BadCase{"ReplyAboveABuffer", "emulated:reply=4097", nullptr,
                "PIOPORT_DRIVER", "0 to 4096"},
        BadCase{"ReplyNegative", "emulated:reply=-1", nullptr, "PIOPORT_DRIVER",
                "0 to 4096"},
        BadCase{"ReplyEmpty", "emulated:reply=", nullptr, "PIOPORT_DRIVER",
                "0 to 4096"},
        BadCase{"ReplyWithABlank", "emulated:reply= 1", nullptr,
                "PIOPORT_DRIVER", "0 to 4096"},
        BadCase{"ReplyNotANumber", "emulated:reply=one", nullptr,
                "PIOPORT_DRIVER", "0 to 4096"},
        BadCase{"UnknownRequestToFail", "emulated:fail=seek", nullptr,
                "PIOPORT_DRIVER", "open, read, write or close"},
        BadCase{"NoDriverTakesNoOptions", "none:status=0x7f", nullptr,
                "PIOPORT_DRIVER", "takes no options"},
        BadCase{"PpdevWithoutPath", "ppdev:", nullptr, "PIOPORT_DRIVER",
                "device path"},
        BadCase{"LpWithoutPathOrOptions", "lp:", nullptr, "PIOPORT_DRIVER",
                "device path or options"},
        BadCase{"WaitAboveAMinute", "lp:wait=60001", nullptr, "PIOPORT_DRIVER",
                "0 to 60000"},
        BadCase{"WaitNegative", "lp:wait=-1", nullptr, "PIOPORT_DRIVER",
                "0 to 60000"},
        BadCase{"WaitEmpty", "lp:wait=", nullptr, "PIOPORT_DRIVER",
                "0 to 60000"},
        BadCase{"WaitWithAUnit", "lp:wait=2s", nullptr, "PIOPORT_DRIVER",
                "0 to 60000"},
        BadCase{"WaitInHex", "lp:/dev/lp0,wait=0x10", nullptr, "PIOPORT_DRIVER",
                "0 to 60000"},
        BadCase{"LpEmptyOptionAfterThePath", "lp:/dev/lp0,", nullptr,
                "PIOPORT_DRIVER", "empty option"},
        BadCase{"LpSecondPath", "lp:/dev/lp0,/dev/lp1", nullptr,
                "PIOPORT_DRIVER", "needs a value"},
        BadCase{"UnknownLpOption", "lp:speed=9", nullptr, "PIOPORT_DRIVER",
                "unknown option \"speed\""},
        // Every driver on a device file parses its setting by the same
        // rules: a path first, then only the options it knows.
        BadCase{"LpEmptyPathBeforeAnOption", "lp:,wait=5", nullptr,
                "PIOPORT_DRIVER", "empty device path of lp"},
        BadCase{"PpdevOptionAfterThePath", "ppdev:/dev/parport0,wait=500",
                nullptr, "PIOPORT_DRIVER", "unknown option \"wait\" of ppdev"},
        BadCase{"PpdevOptionAlone", "ppdev:wait=500", nullptr, "PIOPORT_DRIVER",
                "unknown option \"wait\" of ppdev"},
        BadCase{"PpdevEmptyPathBeforeAnOption", "ppdev:,x=1", nullptr,
                "PIOPORT_DRIVER", "empty device path of ppdev"},
        BadCase{"PpdevSecondPath", "ppdev:/dev/parport0,/dev/parport1", nullptr,
                "PIOPORT_DRIVER", "needs a value"},
        BadCase{"UnknownService", nullptr, "DosNope=1", "PIOPORT_FAIL",
                "unknown service \"DosNope\""},
        BadCase{"ServiceNamesAreCaseSensitive", nullptr, "dosopen=4",
                "PIOPORT_FAIL", "unknown service"},
        BadCase{"DosExitCannotFail", nullptr, "DosExit=1", "PIOPORT_FAIL",
                "DosExit"},
        BadCase{"NoReturnCode", nullptr, "DosOpen", "PIOPORT_FAIL",
                "needs =RC"},
        BadCase{"ReturnCodeNotANumber", nullptr, "DosOpen=x", "PIOPORT_FAIL",
                "return code \"x\""},
        BadCase{"ReturnCodeEmpty", nullptr, "DosOpen=", "PIOPORT_FAIL",
                "return code"},
        BadCase{"ReturnCodeAboveFourBytes", nullptr, "DosOpen=4294967296",
                "PIOPORT_FAIL", "return code"},
        // A rule injects a failure; one that answered success would leave
        // the caller's outputs unfilled.
        BadCase{"ReturnCodeZero", nullptr, "DosOpen=0", "PIOPORT_FAIL",
                "return code \"0\" in \"DosOpen=0\" is no failure"},
        BadCase{"ReturnCodeZeroForOneCall", nullptr, "DosAllocMem#2=0",
                "PIOPORT_FAIL", "is no failure"},
        BadCase{"ReturnCodeZeroWrittenLong", nullptr,
                "DosRead=5,DosUnsetExceptionHandler=000", "PIOPORT_FAIL",
                "is no failure"},
        BadCase{"CallNumberZero", nullptr, "DosOpen#0=4", "PIOPORT_FAIL",
                "1 or more"},
        BadCase{"CallNumberEmpty", nullptr, "DosOpen#=4", "PIOPORT_FAIL",
                "1 or more"},
        BadCase{"CallNumberNotANumber", nullptr, "DosOpen#two=4",
                "PIOPORT_FAIL", "1 or more"},
        BadCase{"EmptyEntry", nullptr, "DosOpen=4,", "PIOPORT_FAIL",
                "empty entry"},
        // The value is quoted with its control bytes escaped, and a
        // backslash doubled so that an escape is not what was typed.
        BadCase{"DriverNameWithANewline", "emul\nated", nullptr,
                "PIOPORT_DRIVER", "unknown driver \"emul\\nated\""},
        BadCase{"FailEntryWithANewline", nullptr, "DosRead=5\nx",
                "PIOPORT_FAIL", "return code \"5\\nx\" in \"DosRead=5\\nx\""},
        BadCase{"OptionWithTerminalControls", "emulated:fail=\x1b[2J\r\t\x7f",
                nullptr, "PIOPORT_DRIVER", "\"\\x1b[2J\\r\\t\\x7f\""},
        // C1 controls, alone and in UTF-8, and the last C0 control; a
        // UTF-8 letter whose second byte is in the C1 range stays whole.
        BadCase{"OptionWithC1Controls",
                "emulated:fail=\x9b"
                "2J\xc2\x9b"
                "2J\x1f\xc4\x81\xc2\xa0",
                nullptr, "PIOPORT_DRIVER",
                "\"\\x9b"
                "2J\\xc2\\x9b"
                "2J\\x1f\xc4\x81\xc2\xa0\""},
        // Overlong forms and surrogates are no characters: each of their
        // bytes is escaped (printable_text_test.cpp has every form).
        BadCase{"ServiceWithAnOverlongCsi", nullptr,
                "Dos\xe0\x82\x9b"
                "2J=1",
                "PIOPORT_FAIL", "unknown service \"Dos\\xe0\\x82\\x9b2J\""},
        BadCase{"ServiceWithASurrogate", nullptr, "Dos\xed\xa0\x9b=1",
                "PIOPORT_FAIL", "unknown service \"Dos\\xed\\xa0\\x9b\""},
        BadCase{"ServiceWithABackslashAndAQuote", nullptr, "Dos\\n\"=1",
                "PIOPORT_FAIL", "unknown service \"Dos\\\\n\\\"\""}),
    RowName{});

}  // namespace
