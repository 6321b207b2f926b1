// Feeds arbitrary text to the reader of the Game's saved task list: it must read the nodes it can or
// none, never crash; what it read must write out and read back to the same text, and every node
// must take lookups by path and every stage change without fault.
#include "Foundation/Serialization/Serializer.h"
#include "FuzzSupport.h"
#include "Objects/ObjectRegistry.h"
#include "Progress/TaskList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string Write(const QOR::TaskList& list)
{
    QOR::Serializer out;
    out.BeginWriteToMemory();
    out.WriteRaw("<game>");
    list.Serialize(out);
    out.WriteRaw("</>");
    std::string text = out.Output();
    out.End();
    return text;
}

void Read(std::string_view text, QOR::TaskList& list)
{
    QOR::Serializer in;
    if (in.BeginReadText(text, QOR::Serializer::ParseFailure::Quiet))
        list.Deserialize(in);
    in.End();
}

void Exercise(QOR::TaskList& list, QOR::TaskListNode& node)
{
    // Two siblings may share an ID, or an ID may hold a separator: the lookup may find another node,
    // but it must not fault.
    list.Find(node.GetPath());
    list.Start(node, false);
    list.AddProgress(node, 1.0);
    const double progress = QOR::TaskList::GetProgress(node);
    if (!(progress >= 0.0 && progress <= 1.0))
        std::abort();
    for (size_t i = 0; i < node.GetChildrenCount(); ++i)
        Exercise(list, *node.GetNthChild(i));
    list.Complete(node);
}

} // namespace

// The seeds are written before libFuzzer reads its corpus folders, so that the first run already
// starts from them.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QOR::Fuzz::ContinueAfterReports();
    QOR::Fuzz::WriteSeedsIfAsked({QOR::Fuzz::BytesOf(
        "<game><TaskList><Tasks><elements count=\"1\"><e><node><ConnectedScene><![CDATA[/Hall/]]></>"
        "<ID><![CDATA[chapter]]></><DescriptionKey><![CDATA[KEY]]></><DifLevel>1</><Flags>0</><State>1</>"
        "<Hints><elements count=\"1\"><e><hint><ID><![CDATA[h]]></><Flags>2</></></></></>"
        "<Children><elements count=\"1\"><e><node><ID><![CDATA[door]]></><MaxProgress>3</><Progress>1</>"
        "</></></></><MaxProgress>0</><Progress>0</></></></></></></>")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QOR::TaskList list;
    Read(std::string_view(reinterpret_cast<const char*>(data), size), list);
    const std::string written = Write(list);
    QOR::TaskList reread;
    Read(written, reread);
    if (Write(reread) != written)
        std::abort();
    for (const auto& root : list.GetRoots())
        Exercise(list, *root);
    QOR::ObjectRegistry::Clear();
    return 0;
}
