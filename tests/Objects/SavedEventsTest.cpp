#include "Foundation/Serialization/Serializer.h"
#include "Objects/Object.h"
#include "Records/CompiledCode.h"
#include "ScriptTestState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QOR {
namespace {

using SavedEvents = ObjectsTest::ScriptTest;

std::string WrittenHandler(const EventHandler& handler)
{
    Serializer out;
    out.BeginWriteToMemory();
    out.WriteRaw("<Record>");
    WriteEventHandler(out, handler);
    out.WriteRaw("</>");
    std::string text = out.Output();
    out.End();
    return text;
}

EventHandler ReadHandler(const std::string& text)
{
    EventHandler handler;
    Serializer in;
    EXPECT_TRUE(in.BeginReadText(text));
    EXPECT_TRUE(in.BeginElement("EventHandler", nullptr));
    ReadEventHandler(in, handler);
    in.EndElement();
    in.End();
    return handler;
}

double RunAndRead(lua_State* state, const EventHandler& handler, const char* global)
{
    Object object;
    EXPECT_TRUE(object.AddEventHandlerCompiled(handler.name.c_str(), handler.code));
    object.ExecuteEvent(handler.name.c_str(), Property());
    lua_getglobal(state, global);
    double value = lua_tonumber(state, -1);
    lua_pop(state, 1);
    return value;
}

TEST_F(SavedEvents, HandlerCompiledAtRunTimeIsSavedAsBase64)
{
    EventHandler handler{Symbol::Intern("Click"), CompileScriptCode("return function() clicks = 5 end")};
    std::string text = WrittenHandler(handler);
    EXPECT_EQ(text.find("<Record><EventHandler><EventName><![CDATA[Click]]></><Code><ByteCode><![CDATA["), 0u) << text;
    EXPECT_EQ(text.find("SourceCode"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 15), "]]></></></></>");

    EventHandler back = ReadHandler(text);
    EXPECT_STREQ(back.name.c_str(), "Click");
    EXPECT_EQ(back.code.bytes, handler.code.bytes);
    EXPECT_EQ(RunAndRead(state, back, "clicks"), 5.0);
}

TEST_F(SavedEvents, ViewsAreSavedAsOffsetsIntoTheMappedFile)
{
    ScriptCode compiled = CompileScriptCode("return function() mapped = 9 end");
    std::vector<uint8_t> file(3, 0xEE); // records need not start at 0
    uint32_t length = uint32_t(compiled.bytes.size());
    for (int i = 0; i < 4; ++i)
        file.push_back(uint8_t(length >> (8 * i)));
    file.insert(file.end(), compiled.bytes.begin(), compiled.bytes.end());
    game.MutableByteCodeFile().AttachMemory(file.data(), file.size());

    const std::string definition = "<Record><EventHandler><EventName><![CDATA[Use]]></><Code>"
                                   "<SourceCode><![CDATA[this does not compile]]></>"
                                   "<ByteCodeOffset>3</></></></>";
    EventHandler handler = ReadHandler(definition);
    EXPECT_EQ(handler.code.view, file.data() + 3);
    EXPECT_EQ(handler.code.source, "this does not compile");
    EXPECT_EQ(RunAndRead(state, handler, "mapped"), 9.0);

    std::string written = WrittenHandler(handler);
    EXPECT_NE(written.find("<Code><ByteCodeOffset>3</></>"), std::string::npos) << written;
    EXPECT_EQ(written.find("ByteCode>"), std::string::npos);
    EventHandler again = ReadHandler(written);
    EXPECT_EQ(again.code.view, handler.code.view);
    game.MutableByteCodeFile().Unmap();
}

TEST_F(SavedEvents, SourceOnlyCompilesAndDamagedRecordsHaveNoCode)
{
    EventHandler fromSource = ReadHandler("<Record><EventHandler><EventName><![CDATA[Go]]></><Code>"
                                          "<SourceCode><![CDATA[return function() went = 1 end]]></></></></>");
    EXPECT_FALSE(fromSource.code.bytes.empty());
    EXPECT_EQ(RunAndRead(state, fromSource, "went"), 1.0);

    const char* damaged[] = {
        "<Record><EventHandler><EventName><![CDATA[Go]]></></></>",
        "<Record><EventHandler><EventName><![CDATA[Go]]></><Code><ByteCodeOffset>12abc</></></></>",
        "<Record><EventHandler><EventName><![CDATA[Go]]></><Code><ByteCodeOffset>0</></></></>",
        "<Record><EventHandler><EventName><![CDATA[Go]]></><Code><ByteCode><![CDATA[@@@@]]></></></></>",
    };
    for (const char* text : damaged) {
        testing::internal::CaptureStdout();
        EventHandler handler = ReadHandler(text);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(handler.code.Code().empty()) << text;
    }
}

TEST_F(SavedEvents, QueuedEventKeepsItsArgument)
{
    EventCall call{Symbol::Intern("MouseDown"), Property(Point{12.0f, -3.5f})};
    Serializer out;
    out.BeginWriteToMemory();
    out.WriteRaw("<Record>");
    WriteEventCall(out, call);
    out.WriteRaw("</>");
    std::string text = out.Output();
    out.End();
    EXPECT_NE(text.find("<EventCall><EventName><![CDATA[MouseDown]]></><Argument><property type=\"point\""),
        std::string::npos)
        << text;

    EventCall back;
    Serializer in;
    ASSERT_TRUE(in.BeginReadText(text));
    ASSERT_TRUE(in.BeginElement("EventCall", nullptr));
    ReadEventCall(in, back);
    in.End();
    EXPECT_STREQ(back.name.c_str(), "MouseDown");
    EXPECT_EQ(back.argument.GetKind(), Property::kPoint);
    EXPECT_EQ(back.argument.ToString(), "12;-3.5");
}

} // namespace
} // namespace QOR
