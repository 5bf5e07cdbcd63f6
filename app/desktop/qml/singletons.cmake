# QML singletons among TESSARAN_QML_FILES (mark them with QT_QML_SINGLETON_TYPE before
# qt_add_qml_module).
set(TESSARAN_QML_SINGLETONS
  qml/Theme.qml
)
