/*
 * Picks the text by the exception's dynamic type and otherwise reads what() as UTF-8.
 */
#include "app/uErrorText.h"

#include "app/uErrors.h"
#include "platform/data/DataTypes.h"

QString ErrorText(const std::exception& e)
{
    if (const auto* app = dynamic_cast<const EAppError*>(&e))
        return app->Message();
    if (const auto* engine = dynamic_cast<const tdb::EngineError*>(&e))
        return engine->ErrorMessage();
    return QString::fromUtf8(e.what());
}
