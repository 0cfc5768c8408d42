import QtQuick
Window {}
