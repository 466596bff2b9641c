#pragma once

#include <QString>

#include <exception>

namespace orvane {

// What the error box says for an error: the message of the innermost error that has one (errors
// may wrap others with std::throw_with_nested), with a full stop appended when it ends in a character
// that comes after "." (so a text ending in ")" or "!" or a full stop stays as it is).
QString errorBoxText(std::exception_ptr error);
QString withFullStop(const QString &text);

// The application's title, which captions its error boxes: the executable's file name without its
// folder, cut at the first ".", every character after the first in lower case ("ORVANE.EXE" gives
// "Orvane").
QString applicationTitle(const QString &executablePath);

// What the last-resort box says for an error that escaped the entry itself, outside any event:
// "Exception <class> in module <file> at <address>." and the message on a line of its own.
QString applicationErrorText(std::exception_ptr error, const QString &module, quintptr address);

} // namespace orvane
