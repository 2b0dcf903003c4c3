#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace trivora {

// CueKey -> file in SFX_FOLDER, in loading order.
const QList<QPair<QString, QString>>& cue_table();

inline const QString INTERMISSION_MUSIC_FILE = QStringLiteral("intermission.wav");

}  // namespace trivora
