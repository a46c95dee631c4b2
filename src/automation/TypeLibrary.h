#pragma once
// The type library of the automation class: the bus introspection text of its
// interface and its events interface, with the fixed identifiers as
// annotations. Compiled into the program; "-dumpidl" writes it out.
#include <QString>

class TypeLibrary
{
public:
    // The whole document, with the library version given (default "1.0").
    static QString xml(const QString& version = QString());
    // The interface elements alone, for the objects' introspection.
    static QString interfaces();
    // The class factory's interface element.
    static QString factoryInterface();
};
