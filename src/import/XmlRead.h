#pragma once

#include <pugixml.hpp>

#include <QByteArray>
#include <QString>
#include <vector>

namespace vexo::db {
class Conn;
}

namespace vexo::import {

// Value forms of a package row. Each throws XmlError naming the field.
struct Text {
    const char* data;
    int size;
};
// Absent or empty element: "". One text node or CDATA section: its value. Else an error.
Text elementText(pugi::xml_node row, const char* name);
// The same rule for the content of the element itself (null element: "").
Text contentText(pugi::xml_node element, const char* name);
// The element's first child node, which must be text or CDATA.
Text firstChildText(pugi::xml_node element, const char* name);
int intAttribute(pugi::xml_node row, const char* name);
int intText(pugi::xml_node row, const char* name);
double decimalText(pugi::xml_node row, const char* name);
// Present: its image_id; absent: false.
bool pictureReference(pugi::xml_node row, const char* name, int& id);

// Strict forms, exposed for tests.
bool parseInt32(const char* s, int& out);
bool parseDecimal(const char* s, double& out);
// Standard Base64 (RFC 4648 alphabet, '=' padding to a multiple of 4, no whitespace) into out.
bool decodeBase64(const char* s, int size, std::vector<unsigned char>& out, int& bytes);

// Row elements of a table element (or picture elements of the root): element children only.
int elementCount(pugi::xml_node parent);

[[noreturn]] void valueError(const char* field, const QString& reason);

// Raises the connection's page cache for the import's index maintenance; restores it after.
class CacheBoost {
public:
    explicit CacheBoost(db::Conn& conn);
    ~CacheBoost();
    CacheBoost(const CacheBoost&) = delete;
    CacheBoost& operator=(const CacheBoost&) = delete;

private:
    db::Conn& conn_;
    long long old_ = 0;
    bool changed_ = false;
};

// Rolls back without letting a second error hide the first.
void rollbackQuietly(db::Conn& conn) noexcept;

}  // namespace vexo::import
