/*
 * Builds fixed menu descriptions as function-local statics on the first call and picks one by id.
 * The returned reference stays valid until the program exits, and all callers share the same
 * object.
 */
#include "ui/ribbon/standard_menus.h"

using namespace NorvRibbonIds;

const NorvMenuResource& LoadMenuResource(int id) {
    static const NorvMenuResource application{
        u"&Файл", {{kOpenOtherCity, u"&Открыть другой город", {}, false, false}, {}}};
    static const NorvMenuResource options{
        u"Параметры",
        {{kGeneralOptions, u"&Общие", {}, false, false},
         {kPluginOptions, u"&Дополнительные модули", {}, false, false}}};
    static const NorvMenuResource help{
        u"Справка",
        {{kHelp, u"&Справка", {}, false, false}, {}, {kAbout, u"&О программе", {}, false, false}}};
    static const NorvMenuResource none;
    switch (id) {
        case 128:
            return application;
        case 278:
            return options;
        case 341:
            return help;
        // An unknown id yields the shared empty resource, not an error.
        default:
            return none;
    }
}
