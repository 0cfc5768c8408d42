#include "Settings/Editor/FieldFormShots.h"

using namespace Qt::StringLiterals;

namespace FieldFormShots {

const QList<Shot> &all()
{
    static const QList<Shot> shots = {
        {u"editor-form-statuspage-incidents.png"_s, u"statuspage.incidents"_s,
         u"page:https://status.example.com impact:major"_s, u"Provider incidents"_s},
        {u"editor-form-statuspage-components.png"_s, u"statuspage.components"_s,
         u"page:github component:c1 -maintenance"_s, u"GitHub components"_s},
        {u"editor-form-statuspage-status.png"_s, u"statuspage.status"_s, u"page:github level:major"_s,
         u"GitHub overall"_s},
    };
    return shots;
}

} // namespace FieldFormShots
