/*
 * Checks the report module. Errors, script errors, warnings, plain log records, info and questions
 * each print to standard output with their framing. They also go to the XML log when it is open,
 * to a message box, and to standard error while a debugger is thought to read it. Boxes, the
 * debugger check, the last graphics error, the Lua stack dump and error tracking are all replaced
 * by hooks. RecordBox keeps each box in a global list and returns a preset answer. ReportTest
 * gives each test its own working folder and console block name, and resets every hook and global
 * around it.
 */
#include "Foundation/Report/DebugConsole.h"
#include "Foundation/Report/Report.h"
#include "Foundation/Report/ReportHooks.h"
#include "Platform/MessageBox.h"
#include "Platform/SharedMemory.h"

#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace QOR {
namespace {

namespace fs = std::filesystem;

// OpenLog writes this header at once. LogRecords strips it, with the closing line, before
// comparing records.
const char kHeader[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<log>\n";
// This is appended to the text of every box whose caption starts with "QOR", which means the
// warning and error boxes.
const char kDebugQuestion[] = "\n\nCheck output window for more details. Would you like to debug?";

// The arguments of one shown box, copied into owned strings.
struct Box {
    std::string text;
    std::string caption;
    int icon;
    int buttons;
};

// Answer hooks are plain functions, so the boxes they see are kept here.
std::vector<Box> boxes;
// The answer RecordBox returns for the next box. SetUp resets it to No.
int nextAnswer = kAnswerNo;
// Whether the reports believe a debugger reads the debug stream (standard error here).
bool debuggerReads = false;
bool DebuggerReads()
{
    return debuggerReads;
}
// The reports look for a debugger at their own moments; a test that changes the answer makes them
// look again at once.
void SetDebuggerReads(bool reads)
{
    debuggerReads = reads;
    SetDebuggerAttachedHook(DebuggerReads);
}
// RecordBox leaves errno at this value, as a real box call might. The reports must either show it
// or restore the caller's errno.
int errnoAfterBox = 0;
// Runs while a box is shown, to log from inside the report.
std::function<void()> insideBox;

int RecordBox(const char* text, const char* caption, int icon, int buttons)
{
    boxes.push_back(Box{text, caption, icon, buttons});
    if (insideBox)
        insideBox();
    // errno is set after insideBox runs, so the callback cannot leave a different errno behind.
    errno = errnoAfterBox;
    return nextAnswer;
}

// Reads the whole file as bytes into a string.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Lists the names in the working folder that start with "log-", which are the time-stamped logs
// not yet renamed. The rfind at position 0 is a prefix test.
std::vector<std::string> TimeStampedLogs()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::current_path())) {
        std::string name = entry.path().filename().string();
        if (name.rfind("log-", 0) == 0)
            names.push_back(name);
    }
    return names;
}

// Each test works in a folder of its own: the log is written to the working directory and
// tests run in parallel.
class ReportTest : public testing::Test {
protected:
    void SetUp() override
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name)
            if (c == '/')
                c = '-';
        // QOR_TEST_TMP, when set, replaces the system temporary folder as the root.
        const char* root = std::getenv("QOR_TEST_TMP");
        folder_ = fs::path(root != nullptr ? root : fs::temp_directory_path().string()) /
            ("report-" + name + "-" + std::to_string(getpid()));
        // Removing the folder first clears leftovers from a run with the same test name and
        // process id.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        previous_ = fs::current_path();
        fs::current_path(folder_);
        // A block name of this process's own, which TearDown unlinks.
        SetDebugConsoleBlockName("/qor-test-report-" + std::to_string(getpid()));
        boxes.clear();
        nextAnswer = kAnswerNo;
        errnoAfterBox = 0;
        insideBox = nullptr;
        // The box hook is set before EnableWarningBoxes. This is because the cancel test turns
        // warning boxes off for the whole process.
        Platform::SetMessageBoxAnswerHook(RecordBox);
        EnableWarningBoxes();
        debuggerReads = false;
        SetDebuggerAttachedHook(DebuggerReads);
    }

    void TearDown() override
    {
        // The log is closed while the working folder is still the test's, so its rename to log.xml
        // happens there. Only then does the folder go.
        CloseLog();
        Platform::SetMessageBoxAnswerHook(nullptr);
        SetLuaStackDumpHook(nullptr);
        SetErrorTrackingHook(nullptr);
        SetLastGraphicsErrorHook(nullptr);
        SetDebuggerAttachedHook(nullptr);
        EnableWarningBoxes();
        insideBox = nullptr;
        // Clears the script context that the per-thread test sets on this thread.
        CurrentLuaContext = nullptr;
        Platform::SharedMemory::Unlink(DebugConsoleBlockName());
        SetDebugConsoleBlockName("");
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }

    // Runs a report with standard output captured and returns what it printed.
    static std::string Stdout(const std::function<void()>& report)
    {
        testing::internal::CaptureStdout();
        report();
        return testing::internal::GetCapturedStdout();
    }

    // The closed log's records, between its header and its closing line.
    static std::string LogRecords()
    {
        // Checks the header and the closing "</log>\n", then returns what lies between. For
        // example, header + "<log>one</log></log>\n" gives "<log>one</log>".
        std::string log = ReadFile("log.xml");
        EXPECT_EQ(log.rfind(kHeader, 0), 0u) << log;
        EXPECT_TRUE(log.size() >= 7 && log.compare(log.size() - 7, 7, "</log>\n") == 0) << log;
        // A log shorter than its header plus closing line is returned whole, so substr cannot run
        // past its end. The expectations above have already failed in that case.
        if (log.size() < sizeof kHeader - 1 + 7)
            return log;
        return log.substr(sizeof kHeader - 1, log.size() - (sizeof kHeader - 1) - 7);
    }

    fs::path folder_;
    fs::path previous_;
};

// One report kind, with what it must print, log and show. Null pointers mean that sink gets
// nothing.
struct ChannelCase {
    const char* name;
    std::function<void()> report;
    int answer;
    const char* expectedStdout;
    const char* expectedRecord; // null: nothing reaches the log
    const char* boxCaption;     // null: no box
    const char* boxText;
    int boxIcon;
    int boxButtons;
};

// Stands for a script context. The tests only compare it or pass it to stack dump hooks, which
// never use it as a Lua state.
lua_State* const kSomeContext = reinterpret_cast<lua_State*>(0x1000);

// Every case formats "Door %s <locked>" with "A", so each sink must show the formatted text with
// '<' left unescaped. In the log, warnings and errors wrap it in CDATA, while Log writes a plain
// <log> element. Errors and warnings answered Yes also print the last graphics and system errors.
// Info and Question only show a box and write no log record.
std::vector<ChannelCase> ChannelCases()
{
    return {
        {"Error", [] { ReportError("Door %s <locked>", "A"); }, kAnswerYes,
            "[[ERROR]]\nDoor A <locked>\n[[END ERROR]]\nLast OpenGL Error: 502\nLast System Error: 13\n",
            "<error>\n<content><![CDATA[Door A <locked>]]></content>\n</error>\n", "QOR Error",
            "Error: Door A <locked>", kIconError, kButtonsYesNo},
        {"ScriptError", [] { ReportScriptError(nullptr, "Door %s <locked>", "A"); }, kAnswerYes,
            "[[ERROR]]\nDoor A <locked>\n[[END ERROR]]\nLast OpenGL Error: 502\nLast System Error: 13\n",
            "<error>\n<content><![CDATA[Door A <locked>]]></content>\n</error>\n", "QOR Error",
            "Error: Door A <locked>", kIconError, kButtonsYesNo},
        {"WarningAnsweredNo", [] { ReportWarning("Door %s <locked>", "A"); }, kAnswerNo,
            "[[WARNING]]\nDoor A <locked>\n[[END WARNING]]\n",
            "<warning>\n<content><![CDATA[Door A <locked>]]></content>\n</warning>\n", "QOR Warning",
            "Door A <locked>", kIconWarning, kButtonsYesNoCancel},
        {"WarningAnsweredYes", [] { errno = 2; ReportWarning("Door %s <locked>", "A"); }, kAnswerYes,
            "[[WARNING]]\nDoor A <locked>\n[[END WARNING]]\nLast OpenGL Error: 502\nLast System Error: 2\n",
            "<warning>\n<content><![CDATA[Door A <locked>]]></content>\n</warning>\n", "QOR Warning",
            "Door A <locked>", kIconWarning, kButtonsYesNoCancel},
        {"ScriptWarning", [] { ReportScriptWarning(nullptr, "Door %s <locked>", "A"); }, kAnswerNo,
            "[[WARNING]]\nDoor A <locked>\n[[END WARNING]]\n",
            "<warning>\n<content><![CDATA[Door A <locked>]]></content>\n</warning>\n", "QOR Warning",
            "Door A <locked>", kIconWarning, kButtonsYesNoCancel},
        {"Log", [] { Log("Door %s <locked>\n", "A"); }, kAnswerNo, "Door A <locked>\n",
            "<log>Door A <locked>\n</log>", nullptr, nullptr, 0, 0},
        {"Info", [] { ReportInfo("Door %s <locked>", "A"); }, kAnswerOk, "", nullptr, "Info", "Door A <locked>",
            kIconInformation, kButtonsOk},
        {"Question", [] { EXPECT_TRUE(AskQuestion(kIconWarning, kButtonsYesNo, "Door %s <locked>", "A")); },
            kAnswerYes, "", nullptr, "Question", "Door A <locked>", kIconWarning, kButtonsYesNo},
    };
}

// Records from more than one thread; the test command also runs these under the thread checker.
using ReportThreads = ReportTest;

// The parameter pair is an index into ChannelCases and whether the log is open. That gives each
// case two tests.
class ReportChannelTest : public ReportTest, public testing::WithParamInterface<std::tuple<size_t, bool>> {};

TEST_P(ReportChannelTest, WritesItsFramingRecordAndBox)
{
    // A copy, because ChannelCases builds a new vector on each call.
    const ChannelCase channel = ChannelCases()[std::get<0>(GetParam())];
    const bool logOpen = std::get<1>(GetParam());
    // The hook returns 0x502, which must print as "Last OpenGL Error: 502", so the value is
    // printed in hexadecimal.
    SetLastGraphicsErrorHook([] { return 0x502u; });
    nextAnswer = channel.answer;
    // The box leaves errno at 13. Error cases print 13 as their last system error. The warning
    // answered Yes prints 2, the errno its caller set before reporting.
    errnoAfterBox = 13;
    if (logOpen)
        OpenLog();

    SetDebuggerReads(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Stdout(channel.report), channel.expectedStdout);
    // Under a debugger every channel but the question copies its text to the debug stream, one
    // line each.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
        std::string(channel.name) == "Question" ? "" : "Door A <locked>\n");

    if (channel.boxCaption == nullptr) {
        EXPECT_TRUE(boxes.empty());
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        std::string wanted = channel.boxText;
        // Only the "QOR Error" and "QOR Warning" boxes carry the debug question. The "Info" and
        // "Question" boxes show the bare text.
        if (std::string(channel.boxCaption).rfind("QOR", 0) == 0)
            wanted += kDebugQuestion;
        EXPECT_EQ(boxes[0].text, wanted);
        EXPECT_EQ(boxes[0].caption, channel.boxCaption);
        EXPECT_EQ(boxes[0].icon, channel.boxIcon);
        EXPECT_EQ(boxes[0].buttons, channel.boxButtons);
    }

    if (logOpen) {
        // The name is taken before CloseLog, since afterwards CurrentLogFileName returns an empty
        // string.
        std::string stamped = CurrentLogFileName();
        CloseLog();
        // At close, the time-stamped file is renamed to log.xml.
        EXPECT_FALSE(fs::exists(stamped)) << "renamed at close";
        EXPECT_EQ(LogRecords(), channel.expectedRecord != nullptr ? channel.expectedRecord : "");
    } else {
        // With no log opened, no report may create a file of any name.
        EXPECT_TRUE(TimeStampedLogs().empty());
        EXPECT_FALSE(fs::exists("log.xml"));
    }
}

// Names such as "Error_LogOpen" and "Info_LogClosed" show the case and the log state.
INSTANTIATE_TEST_SUITE_P(Channels, ReportChannelTest,
    testing::Combine(testing::Range<size_t>(0, ChannelCases().size()), testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<size_t, bool>>& info) {
        return std::string(ChannelCases()[std::get<0>(info.param)].name) +
            (std::get<1>(info.param) ? "_LogOpen" : "_LogClosed");
    });

TEST_F(ReportTest, LogFileIsTimeStampedAndReplacesThePreviousLogXmlAtClose)
{
    { std::ofstream("log.xml") << "previous run"; }
    OpenLog();
    std::string stamped = CurrentLogFileName();
    unsigned year, month, day, hour, minute, second;
    // The name is log-YYYY-MM-DD-HH.MM.SS.xml. Comparing its length with the 27-character sample
    // also checks that every field is two digits wide.
    ASSERT_EQ(std::sscanf(stamped.c_str(), "log-%u-%2u-%2u-%2u.%2u.%2u.xml", &year, &month, &day, &hour, &minute,
                  &second), 6) << stamped;
    EXPECT_EQ(stamped.size(), std::string("log-2026-01-02-03.04.05.xml").size());
    EXPECT_TRUE(fs::exists(stamped));
    EXPECT_EQ(ReadFile(stamped), kHeader) << "the header is written at open";
    Stdout([] { Log("one"); });
    CloseLog();
    EXPECT_EQ(CurrentLogFileName(), "");
    // The single record sits between the header and the closing line. The time-stamped file is
    // gone after its rename.
    EXPECT_EQ(ReadFile("log.xml"), std::string(kHeader) + "<log>one</log></log>\n");
    EXPECT_EQ(TimeStampedLogs().size(), 0u);
}

TEST_F(ReportTest, LogThatCannotBeCreatedIsSkippedQuietly)
{
    // A working folder that is gone: no file can be made in it, whoever runs the test.
    const fs::path gone = folder_ / "gone";
    // Removing the folder the process stands in leaves a working directory in which nothing can be
    // created.
    fs::create_directory(gone);
    fs::current_path(gone);
    fs::remove(gone);
    OpenLog();
    EXPECT_EQ(CurrentLogFileName(), "");
    // The failed open still lets the report print and show its box.
    EXPECT_EQ(Stdout([] { ReportWarning("still %s", "printed"); }), "[[WARNING]]\nstill printed\n[[END WARNING]]\n");
    EXPECT_EQ(boxes.size(), 1u);
    CloseLog();
    fs::current_path(folder_);
    // Nothing was renamed into the test folder either.
    EXPECT_FALSE(fs::exists("log.xml"));
}

TEST_F(ReportTest, TakenLogNamesGetACounterAndAreNeverOverwritten)
{
    // The logs of a run that crashed within the same second, or of a second instance started
    // with this one: files with the names the next few seconds give, with and without counters.
    std::vector<std::string> taken;
    const std::time_t now = std::time(nullptr);
    // Five seconds times three counters gives 15 taken names.
    for (int i = 0; i < 5; ++i) {
        const std::time_t t = now + i;
        std::tm local {};
        localtime_r(&t, &local);
        for (unsigned counter = 0; counter < 3; ++counter) {
            // Counter 0 gives the plain stamped name, and counter 1 inserts "-1" before ".xml".
            // That makes 27 and 29 characters, as the size checks below show.
            taken.push_back(LogFileName(local, counter));
            std::ofstream(taken.back()) << "crashed run";
        }
    }
    EXPECT_EQ(taken[0].size(), std::string("log-2026-01-02-03.04.05.xml").size());
    EXPECT_EQ(taken[1].size(), std::string("log-2026-01-02-03.04.05-1.xml").size());
    // The counted name shares the plain name's stem once ".xml" is dropped.
    EXPECT_EQ(taken[1].substr(0, taken[0].size() - 4), taken[0].substr(0, taken[0].size() - 4));

    OpenLog();
    const std::string stamped = CurrentLogFileName();
    ASSERT_NE(stamped, "");
    // OpenLog must pick a name outside the taken ones and leave every taken file unchanged.
    EXPECT_EQ(std::find(taken.begin(), taken.end(), stamped), taken.end()) << stamped;
    EXPECT_EQ(ReadFile(stamped), kHeader);
    for (const std::string& name : taken)
        EXPECT_EQ(ReadFile(name), "crashed run") << name;
    CloseLog();
}

// Reads until end of file and then closes the descriptor. End of file only comes once every write
// end is closed.
std::string ReadAll(int descriptor)
{
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(descriptor, buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(got));
    close(descriptor);
    return text;
}

TEST_F(ReportTest, LogFileThatCannotBeWrittenLeavesTheRecordsOnStandardOutput)
{
    // A child that may write only 300 bytes per file: the log's disk is full after a few records.
    // Its standard output and error go to pipes, which no file size limits.
    int out[2];
    int err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        // Without ignoring SIGXFSZ, a write past the size limit would kill the child. Ignored, the
        // write fails with EFBIG instead.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{300, 300};
        // 300 bytes holds the header and only a few records, so later records fail to reach the
        // file.
        setrlimit(RLIMIT_FSIZE, &limit);
        OpenLog();
        // Checked before any record. An exit code of 1 means the log never opened, so the test
        // would not be checking failed writes.
        const bool opened = !CurrentLogFileName().empty();
        for (int i = 0; i < 40; ++i) {
            ReportWarning("warning %d", i);
            Log("record %d\n", i);
        }
        CloseLog();
        // _exit skips the stdio buffers, so standard output is flushed by hand first.
        std::fflush(stdout);
        _exit(opened ? 0 : 1);
    }
    // The parent closes its copies of the write ends so ReadAll sees end of file when the child
    // exits.
    close(out[1]);
    close(err[1]);
    const std::string printed = ReadAll(out[0]);
    const std::string complaints = ReadAll(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the log did not open";

    for (int i = 0; i < 40; ++i) {
        EXPECT_NE(printed.find("[[WARNING]]\nwarning " + std::to_string(i) + "\n"), std::string::npos) << i;
        EXPECT_NE(printed.find("record " + std::to_string(i) + "\n"), std::string::npos) << i;
    }
    size_t lines = 0;
    // Counts the complaints. A log that fails for 80 records must complain exactly once.
    for (size_t at = complaints.find("could not be written"); at != std::string::npos;
         at = complaints.find("could not be written", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << complaints;
    // "File too large" is the system's text for EFBIG.
    EXPECT_NE(complaints.find("File too large"), std::string::npos) << complaints;
    // The file keeps what reached it, under its time-stamped name.
    EXPECT_FALSE(fs::exists("log.xml"));
    const std::vector<std::string> logs = TimeStampedLogs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(ReadFile(logs[0]).rfind(kHeader, 0), 0u);
}

TEST_F(ReportTest, CancelTurnsWarningBoxesOffButNotPrintingOrLogging)
{
    OpenLog();
    nextAnswer = kAnswerCancel;
    // Answering Cancel turns warning boxes off for the rest of the process.
    Stdout([] { ReportWarning("first"); });
    EXPECT_TRUE(WarningBoxesSuppressed());
    nextAnswer = kAnswerYes;
    EXPECT_EQ(Stdout([] { ReportWarning("second"); }), "[[WARNING]]\nsecond\n[[END WARNING]]\n");
    EXPECT_EQ(Stdout([] { ReportScriptWarning(nullptr, "third"); }), "[[WARNING]]\nthird\n[[END WARNING]]\n");
    EXPECT_EQ(boxes.size(), 1u) << "only the first warning showed a box";

    // Errors still ask.
    Stdout([] { ReportError("fatal"); });
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].caption, "QOR Error");
    CloseLog();
    std::string records = LogRecords();
    EXPECT_NE(records.find("<![CDATA[second]]>"), std::string::npos);
    EXPECT_NE(records.find("<![CDATA[third]]>"), std::string::npos);
}

TEST_F(ReportTest, LongTextArrivesWholeInEverySink)
{
    // A 5000-character text with '<' and '>' at its ends, which must pass every sink whole and
    // unescaped.
    std::string text(5000, 'x');
    text[0] = '<';
    text[4999] = '>';
    OpenLog();
    nextAnswer = kAnswerNo;
    SetDebuggerReads(true);
    testing::internal::CaptureStderr();
    std::string out = Stdout([&] {
        ReportWarning("%s", text.c_str());
        Log("%s", text.c_str());
        // Yes comes before the error, because an error answered No ends the process, as the fatal
        // test below shows.
        nextAnswer = kAnswerYes;
        ReportError("%s", text.c_str());
        ReportInfo("%s", text.c_str());
    });
    std::string err = testing::internal::GetCapturedStderr();
    // Only the start of the output is compared: the warning's framing, the Log text with no
    // newline of its own, then the error's start.
    EXPECT_EQ(out.rfind("[[WARNING]]\n" + text + "\n[[END WARNING]]\n" + text + "[[ERROR]]\n" + text, 0), 0u);
    // Each of the four reports puts its text on standard error followed by a newline, even the Log
    // call whose text has none.
    EXPECT_EQ(err, text + "\n" + text + "\n" + text + "\n" + text + "\n");
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, text + kDebugQuestion);
    EXPECT_EQ(boxes[1].text, "Error: " + text + kDebugQuestion);
    // The info box carries no debug question.
    EXPECT_EQ(boxes[2].text, text);
    CloseLog();
    EXPECT_EQ(LogRecords(), "<warning>\n<content><![CDATA[" + text + "]]></content>\n</warning>\n<log>" + text +
            "</log><error>\n<content><![CDATA[" + text + "]]></content>\n</error>\n");
}

TEST_F(ReportTest, DebugStreamHasCopiesOnlyWhileADebuggerReadsIt)
{
    nextAnswer = kAnswerNo;
    for (bool reads : {false, true}) {
        SetDebuggerReads(reads);
        testing::internal::CaptureStderr();
        Stdout([] {
            Log("record\n");
            ReportWarning("warning");
            ReportInfo("info");
        });
        // Each report copies one line to standard error only while a debugger is thought to read
        // it.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), reads ? "record\nwarning\ninfo\n" : "") << reads;
    }
}

// Each look for a debugger is a read of the process's status; the frame's flush looks at most once a
// second, however many frames end in it.
int debuggerLooks = 0;
// Counts each look and always answers that no debugger is there.
bool CountedDebuggerLook()
{
    ++debuggerLooks;
    return false;
}

TEST_F(ReportTest, FrameFlushesLookForADebuggerAtMostOnceASecond)
{
    SetDebuggerAttachedHook(CountedDebuggerLook);
    debuggerLooks = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 1000; ++frame)
        FlushLog();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    // Allows one look per started second. A loop that takes under a second allows exactly one.
    EXPECT_LE(debuggerLooks, 1 + int(seconds.count()));

    // A second later the next frame's flush looks again, once (twice only if the two flushes lay a
    // second apart).
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const int before = debuggerLooks;
    const auto first = std::chrono::steady_clock::now();
    FlushLog();
    FlushLog();
    // If the two flushes happen to straddle a second boundary, both may look.
    const bool apart = std::chrono::steady_clock::now() - first >= std::chrono::seconds(1);
    EXPECT_GE(debuggerLooks, before + 1);
    EXPECT_LE(debuggerLooks, before + (apart ? 2 : 1));

    // Warnings still look at once: they are rare, and their copy must reach a debugger attached now.
    const int afterFlushes = debuggerLooks;
    // The warning looks for a debugger itself, exactly once, whatever the flush timing.
    Stdout([] { ReportWarning("look"); });
    EXPECT_EQ(debuggerLooks, afterFlushes + 1);
}

TEST_F(ReportTest, PlainRecordsReachTheFileByTheEndOfTheFrameWarningsAtOnce)
{
    // Standard output is not captured here: capturing flushes every stream, the log's included.
    OpenLog();
    const std::string stamped = CurrentLogFileName();
    Log("plain record\n");
    // Log holds a plain record back until FlushLog.
    EXPECT_EQ(ReadFile(stamped), kHeader) << "a plain record waits for the frame's end";
    FlushLog();
    EXPECT_EQ(ReadFile(stamped), std::string(kHeader) + "<log>plain record\n</log>");
    Log("second\n");
    // The warning writes the held "second" record and then itself at once, keeping call order.
    ReportWarning("at once");
    EXPECT_EQ(ReadFile(stamped), std::string(kHeader) +
        "<log>plain record\n</log><log>second\n</log><warning>\n<content><![CDATA[at once]]></content>\n</warning>\n");
    // "last" is still held when CloseLog runs, and the close writes it before the closing line.
    Log("last\n");
    CloseLog();
    EXPECT_EQ(LogRecords(), "<log>plain record\n</log><log>second\n</log>"
        "<warning>\n<content><![CDATA[at once]]></content>\n</warning>\n<log>last\n</log>");
}

TEST_F(ReportTest, CDataTerminatorInsideATextKeepsTheLogWellFormed)
{
    OpenLog();
    Stdout([] { ReportWarning("a]]>b]]>"); });
    CloseLog();
    // Each "]]>" is split across two CDATA sections. The "]]" ends one section, and the ">" starts
    // the next. So "a]]>b]]>" becomes "a]]" + "]]><![CDATA[" + ">b]]" + "]]><![CDATA[" + ">"
    // before the final "]]>".
    EXPECT_EQ(LogRecords(),
        "<warning>\n<content><![CDATA[a]]]]><![CDATA[>b]]]]><![CDATA[>]]></content>\n</warning>\n");
}

// The Lua stack dump and the analytics back end write records of their own while the report
// holds the log lock; so may whatever answers the box.
TEST_F(ReportTest, ReportThatLogsFromInsideItselfDoesNotDeadlock)
{
    OpenLog();
    // All three hooks call Log while a report is running. If the report's lock could not be taken
    // again by the same thread, this test would hang.
    SetLuaStackDumpHook([](lua_State*) { Log("stack\n"); });
    SetErrorTrackingHook([](const char* name, const char* text) { Log("track %s %s\n", name, text); });
    insideBox = [] { Log("box\n"); };
    nextAnswer = kAnswerYes;
    std::string out = Stdout([] {
        errno = 0;
        // The script warning dumps "stack" before its framing. The box answered Yes then logs
        // "box", followed by the last errors.
        ReportScriptWarning(kSomeContext, "w");
        ReportScriptError(kSomeContext, "e");
    });
    // In the error, "stack" comes inside the framing. The tracking hook gets the name "Error" and
    // the text "e". The warning is not tracked.
    EXPECT_EQ(out,
        "stack\n[[WARNING]]\nw\n[[END WARNING]]\nbox\nLast OpenGL Error: 0\nLast System Error: 0\n"
        "[[ERROR]]\nstack\ne\n[[END ERROR]]\ntrack Error e\nbox\nLast OpenGL Error: 0\nLast System Error: 0\n");
    CloseLog();
    // The framing and last-error lines reach only standard output. The log holds the records in
    // call order.
    EXPECT_EQ(LogRecords(),
        "<log>stack\n</log><warning>\n<content><![CDATA[w]]></content>\n</warning>\n<log>box\n</log>"
        "<log>stack\n</log><error>\n<content><![CDATA[e]]></content>\n</error>\n<log>track Error e\n</log>"
        "<log>box\n</log>");
}

std::vector<lua_State*> dumpedContexts;

TEST_F(ReportThreads, CurrentScriptContextIsPerThread)
{
    SetLuaStackDumpHook([](lua_State* context) { dumpedContexts.push_back(context); });
    dumpedContexts.clear();
    // The context is set on the main thread only. The worker's warning finds none, and the dump
    // hook is not called for it.
    CurrentLuaContext = kSomeContext;
    Stdout([] {
        ReportWarning("main");
        // The thread is joined inside Stdout so its output is captured too.
        std::thread([] { ReportWarning("worker"); }).join();
    });
    EXPECT_EQ(dumpedContexts, std::vector<lua_State*>{kSomeContext});
}

TEST_F(ReportThreads, RecordsFromManyThreadsStayWhole)
{
    OpenLog();
    Stdout([] {
        std::vector<std::thread> threads;
        // Four threads write 100 records each, with a warning on every tenth, making 40 warnings
        // in all.
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < 100; ++i) {
                    Log("thread %d record %d\n", t, i);
                    if (i % 10 == 0)
                        ReportWarning("thread %d warning %d", t, i);
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    });
    CloseLog();
    std::string records = LogRecords();
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 100; ++i) {
            std::string record = "<log>thread " + std::to_string(t) + " record " + std::to_string(i) + "\n</log>";
            EXPECT_NE(records.find(record), std::string::npos) << record;
        }
    }
    size_t warnings = 0;
    for (size_t at = records.find("</warning>\n"); at != std::string::npos; at = records.find("</warning>\n", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 40u);
}

TEST_F(ReportTest, WarningKeepsTheCallersErrno)
{
    // The box leaves errno at 99, but the warning must give its caller back 7.
    errnoAfterBox = 99;
    errno = 7;
    Stdout([] { ReportWarning("w"); });
    EXPECT_EQ(errno, 7);
}

// A fatal error answered No ends the process at once: "[[EXIT]]" is the last line, the log
// keeps its time-stamped name and its error record, and nothing renames it.
TEST_F(ReportTest, FatalErrorAnsweredNoEndsTheProcessAndLeavesTheStampedLog)
{
    // Runs in the death test's child. Standard output goes to a file the parent reads once the
    // child has ended.
    auto fatal = [](bool unattended) {
        std::freopen("stdout.txt", "w", stdout);
        if (unattended) {
            // With no answer hook and QOR_UNATTENDED set, the error must end the process in the
            // same way, with no answer to give.
            Platform::SetMessageBoxAnswerHook(nullptr);
            setenv("QOR_UNATTENDED", "1", 1);
        }
        OpenLog();
        Log("before\n");
        ReportError("Could not find object `%s`", "/Missing");
        // Reached only if the report returned. The expected exit code 3 and the missing "went on"
        // line show that it did not.
        std::printf("went on\n");
        std::fflush(stdout);
        std::exit(0);
    };
    for (bool unattended : {false, true}) {
        SCOPED_TRACE(unattended ? "unattended" : "answered No");
        // Stamped logs from the previous pass are removed, so each pass finds exactly one.
        for (const std::string& name : TimeStampedLogs())
            fs::remove(name);
        nextAnswer = kAnswerNo;
        // The child inherits nextAnswer from this process, so the box answers No.
        EXPECT_EXIT(fatal(unattended), testing::ExitedWithCode(3), "");
        EXPECT_EQ(ReadFile("stdout.txt"),
            "before\n[[ERROR]]\nCould not find object `/Missing`\n[[END ERROR]]\n[[EXIT]]\n");
        EXPECT_FALSE(fs::exists("log.xml"));
        std::vector<std::string> logs = TimeStampedLogs();
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(ReadFile(logs[0]), std::string(kHeader) +
                "<log>before\n</log><error>\n<content><![CDATA[Could not find object `/Missing`]]></content>\n"
                "</error>\n");
    }
}

// One value pushed onto a new Lua state, the index to ask about, and the expected description.
struct ArgumentCase {
    const char* name;
    std::function<void(lua_State*)> push;
    int index;
    const char* expected;
};

TEST_F(ReportTest, WarnArgumentTypeNamesTheTypeAndValue)
{
    // Only strings and numbers show a value. An integral number prints without a fraction. Tables,
    // nil and booleans show "(null)". Any index past the top, beyond the stack's room, a
    // pseudo-index or negative past the bottom reads as "no value".
    const ArgumentCase cases[] = {
        {"string", [](lua_State* L) { lua_pushstring(L, "abc"); }, 1, "type string (value `abc`)"},
        {"integral number", [](lua_State* L) { lua_pushnumber(L, 12); }, 1, "type number (value `12`)"},
        {"fraction", [](lua_State* L) { lua_pushnumber(L, 1.5); }, 1, "type number (value `1.5`)"},
        {"table", [](lua_State* L) { lua_newtable(L); }, 1, "type table (value `(null)`)"},
        {"nil", [](lua_State* L) { lua_pushnil(L); }, 1, "type nil (value `(null)`)"},
        {"boolean", [](lua_State* L) { lua_pushboolean(L, 1); }, 1, "type boolean (value `(null)`)"},
        {"past the top", [](lua_State* L) { lua_pushnumber(L, 1); }, 3, "type no value (value `(null)`)"},
        {"beyond the stack's room", [](lua_State* L) { lua_pushnumber(L, 1); }, 1000000,
            "type no value (value `(null)`)"},
        {"pseudo-index", [](lua_State* L) { lua_pushnumber(L, 1); }, LUA_REGISTRYINDEX,
            "type no value (value `(null)`)"},
        {"negative", [](lua_State* L) { lua_pushstring(L, "x"); }, -1, "type string (value `x`)"},
        {"negative past the bottom", [](lua_State*) {}, -4, "type no value (value `(null)`)"},
    };
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each case keeps earlier pushes off the stack.
        lua_State* L = luaL_newstate();
        c.push(L);
        std::string out = Stdout([&] { WarnArgumentType(L, c.index, "string"); });
        EXPECT_EQ(out, "[[WARNING]]\nWarning! Argument " + std::to_string(c.index) + " has " + c.expected +
                " (wanted type `string`)\n\n[[END WARNING]]\n");
        lua_close(L);
    }
    // The warning reads the argument and leaves it as it was: a number stays a number, and the
    // stack keeps its size.
    lua_State* L = luaL_newstate();
    // lua_tostring on a number turns its stack slot into a string, so reading the value that way
    // would fail the type check below.
    lua_pushnumber(L, 3.25);
    lua_pushstring(L, "7");
    Stdout([&] {
        WarnArgumentType(L, 1, "Object");
        WarnArgumentType(L, -1, "Object");
    });
    EXPECT_EQ(lua_gettop(L), 2);
    EXPECT_EQ(lua_type(L, 1), LUA_TNUMBER);
    EXPECT_EQ(lua_tonumber(L, 1), 3.25);
    EXPECT_EQ(lua_type(L, 2), LUA_TSTRING);
    lua_close(L);
    // A null state must be handled without touching Lua. The printed text is not checked.
    Stdout([] { WarnArgumentType(nullptr, 1, "Object"); });
}

} // namespace
} // namespace QOR
