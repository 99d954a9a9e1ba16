#pragma once

#include <QByteArrayView>
#include <QString>
#include <vector>

namespace vexo::import {

struct Element;

// Value forms of a package row; `e` is null for an absent element. Each throws ValueError
// naming the field.
//
// Absent or empty element: "". One text node or CDATA section: its value. Else an error.
QByteArrayView contentText(const Element* e, const char* field);
// The element's first child node, which must be text or CDATA.
QByteArrayView firstChildText(const Element* e, const char* field);
int intAttribute(const Element& e, const char* name);
int intText(const Element* e, const char* field);
double decimalText(const Element* e, const char* field);
// Present: its image_id; absent: false.
bool pictureReference(const Element* e, int& id);

// Strict forms, exposed for tests.
bool parseInt32(QByteArrayView s, int& out);
bool parseDecimal(QByteArrayView s, double& out);
// Standard Base64 (RFC 4648 alphabet, '=' padding to a multiple of 4, no whitespace) into out.
bool decodeBase64(QByteArrayView s, std::vector<unsigned char>& out, int& bytes);

// A value as an error message quotes it, cut to a length a message box can show.
QString quoted(QByteArrayView value);

[[noreturn]] void valueError(const char* field, const QString& reason);

}  // namespace vexo::import
