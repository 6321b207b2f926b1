#pragma once

// The plain side of the record-loading benchmarks: a program that reads the engine's scene and save
// records with RapidXML alone, the way one would write it by hand for speed, and keeps what it reads
// in plain structs. It walks each record's fields once, sends each by its name to its reader (the
// same fields the engine's readers ask for), converts the numbers with the C library's strtod and
// strtol, copies the texts and decodes each handler's base64 code into bytes. It does not check
// that code, nor make script-facing objects, register paths or resolve references: those stay the
// engine's own costs.

#include <rapidxml.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace QOR::Bench {

struct PlainProperty {
    std::string name;
    std::string type;
    std::string text;
    double number = 0.0;
};

struct PlainHandler {
    std::string event;
    std::string source;
    std::vector<unsigned char> code;
    uint32_t codeOffset = 0;
};

// A graphic or effect: its type and each field's text, as a reader that knows no kind keeps it.
struct PlainItem {
    std::string type;
    std::vector<std::pair<std::string, std::string>> fields;
};

// One record of a scriptable: the Game's, a scene's or an object's; the fields a kind does not
// have keep their defaults.
struct PlainRecord {
    std::string name;
    std::string type;
    std::string className;
    uint64_t flags = 0;
    std::vector<double> timers;
    std::vector<PlainProperty> properties;
    std::vector<PlainHandler> handlers;
    std::vector<std::pair<std::string, PlainProperty>> receivedEvents;

    // An object's.
    std::vector<PlainItem> effects;
    size_t sequences = 0;
    int ints[8] = {};
    bool flagsRead[12] = {};
    float floats[5] = {};
    float color[4] = {};
    float size[2] = {};
    std::string cursor;
    std::string groupName;
    std::string windowedScene;
    std::string parentObject;
    std::vector<float> points;
    std::vector<uint32_t> indices;
    std::vector<double> areas;
    std::vector<PlainItem> graphics;
    std::vector<int> slotMap;
    float transformation[7] = {};
    float drawing[7] = {};

    // A scene's.
    uint64_t estimated[2] = {};
    std::string interfaceScene;
    std::string music;
    std::vector<std::string> subscenes;
    std::vector<PlainRecord> objects;
};

// Reads the document's first element as a scene record (a Game's or an object's fields are the same
// walk: what a record does not hold is asked for and not found). Returns the objects read.
size_t ReadPlainRecord(const rapidxml::xml_document<char>& document, PlainRecord& out);

} // namespace QOR::Bench
