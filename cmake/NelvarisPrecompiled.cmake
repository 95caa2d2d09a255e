# Qt's and the standard library's headers were most of each source file's
# compile time: a library compiles the ones its layer includes most once
# (nelvaris_precompile). Files still include what they use themselves.
set(NELVARIS_PRECOMPILED_STD
    <algorithm> <atomic> <chrono> <cmath> <cstdint> <functional> <memory> <mutex> <optional> <string> <thread>
    <vector>)
set(NELVARIS_PRECOMPILED_CORE ${NELVARIS_PRECOMPILED_STD}
    <QByteArray> <QDateTime> <QFile> <QFileInfo> <QObject> <QString> <QStringList>)

set(NELVARIS_PRECOMPILED_core ${NELVARIS_PRECOMPILED_CORE})
set(NELVARIS_PRECOMPILED_sql ${NELVARIS_PRECOMPILED_CORE} <QSqlDatabase> <QSqlQuery> <QVariant>)
set(NELVARIS_PRECOMPILED_network ${NELVARIS_PRECOMPILED_CORE}
    <QHostAddress> <QJsonArray> <QJsonDocument> <QJsonObject>)
set(NELVARIS_PRECOMPILED_widgets ${NELVARIS_PRECOMPILED_CORE}
    <QApplication> <QCheckBox> <QComboBox> <QLabel> <QLineEdit> <QPainter> <QPushButton> <QRadioButton>
    <QSlider> <QTabWidget> <QTimer> <QWidget>)

# kind: core, sql, network or widgets (what the target links).
function(nelvaris_precompile target kind)
    target_precompile_headers(${target} PRIVATE ${NELVARIS_PRECOMPILED_${kind}})
endfunction()
