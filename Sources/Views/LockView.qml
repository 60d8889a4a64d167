import QtQuick
import Quillmoth

// One display's lock screen: the blurred desktop picture, the clock and the note everywhere,
// and on the display with the keyboard the unlock prompt and the keep-awake status line.
// Always dark, whatever the desktop's appearance.
Item {
    id: root
    required property LockViewModel vm

    function submit() {
        if (vm.submit(field.text))
            field.text = ""
    }

    // The horizontal offset of a shake: two full left-right swings per whole step of `value`.
    function shake(value) {
        return 8 * Math.sin(value * Math.PI * 4)
    }

    Connections {
        target: root.vm
        function onFocusRequested() {
            Qt.callLater(function () { field.forceActiveFocus() })
        }
    }

    // Backdrop: black, the picture darkened when it is ready, the gradient when there is none.
    Rectangle {
        anchors.fill: parent
        color: "black"
        clip: true

        Rectangle {
            anchors.fill: parent
            opacity: root.vm.backdropState === LockViewModel.Unavailable ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.OutCubic } }
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(0.05, 0.05, 0.05, 1) }
                GradientStop { position: 1; color: Qt.hsva(0.6, 0.55, 0.16, 1) }
            }
        }
        Item {
            anchors.fill: parent
            opacity: root.vm.backdropState === LockViewModel.Ready ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.OutCubic } }
            Image {
                anchors.fill: parent
                source: root.vm.backdropSource
                fillMode: Image.PreserveAspectCrop
                cache: false
                smooth: true
            }
            Rectangle {
                anchors.fill: parent
                color: Qt.rgba(0, 0, 0, 0.4)
            }
        }
    }

    // Top block: the clock and the note.
    Column {
        id: top
        anchors.top: parent.top
        anchors.topMargin: 96
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 18

        Column {
            id: clock
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 2
            Accessible.role: Accessible.StaticText
            Accessible.name: root.vm.dateText + ", " + root.vm.timeText

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.vm.dateText
                color: Qt.rgba(1, 1, 1, 0.8)
                font.pixelSize: 15
                font.bold: true
                font.letterSpacing: 2.5
                font.capitalization: Font.AllUppercase
                Accessible.ignored: true
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.vm.timeText
                color: "white"
                font.family: Theme.condensedFamily
                font.pixelSize: 112
                font.weight: Font.Black
                font.capitalization: Font.AllUppercase
                Accessible.ignored: true
            }
        }

        Item {
            id: sticker
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.vm.noteText !== ""
            width: noteLabel.width + 28
            height: noteLabel.height + 12
            rotation: -2
            Accessible.role: Accessible.StaticText
            // Hidden items stay in the accessibility tree: without a note there is nothing to read.
            Accessible.ignored: root.vm.noteText === ""
            Accessible.name: root.vm.noteText === "" ? "" : qsTr("Note: %1").arg(root.vm.noteText)

            Rectangle {
                anchors.fill: parent
                radius: 6
                color: Theme.caution
            }
            Text {
                id: noteLabel
                anchors.centerIn: parent
                width: Math.min(implicitWidth, 520 - 28)
                text: root.vm.noteText
                color: Theme.cautionInk
                font.family: Theme.condensedFamily
                font.pixelSize: 26
                font.weight: Font.Black
                font.capitalization: Font.AllUppercase
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }
    }

    // The prompt, centred in the room between the top block and the footer.
    Column {
        id: prompt
        visible: root.vm.showsPrompt
        anchors.horizontalCenter: parent.horizontalCenter
        y: top.y + top.height + Math.max(0, (footer.y - top.y - top.height - height) / 2)
        spacing: 14

        Item {
            id: badge
            anchors.horizontalCenter: parent.horizontalCenter
            width: 44
            height: 44
            Accessible.role: Accessible.Graphic
            Accessible.name: root.vm.badgeLabel

            property real shakeValue: root.vm.badgeShakes
            Behavior on shakeValue { NumberAnimation { duration: 400; easing.type: Easing.Linear } }
            // 0 = the yellow accent, 1 = red after a missed finger.
            property real flash: root.vm.missFlash ? 1 : 0
            Behavior on flash {
                NumberAnimation {
                    duration: root.vm.missFlash ? 150 : 300
                    easing.type: root.vm.missFlash ? Easing.OutQuad : Easing.InQuad
                }
            }
            readonly property color accent: Qt.rgba(1.0, 0.831 + (0.42 - 0.831) * flash, 0.36 * flash, 1)

            Rectangle {
                anchors.fill: parent
                radius: 10
                rotation: -4
                transform: Translate { x: root.shake(badge.shakeValue) }
                color: root.vm.showsFingerprint && !root.vm.succeeded ? Theme.cautionInk : Theme.caution
                Behavior on color { ColorAnimation { duration: 250; easing.type: Easing.OutBack } }
                border.width: root.vm.showsFingerprint ? 1.5 : 0
                border.color: badge.accent

                Symbol {
                    id: glyph
                    anchors.centerIn: parent
                    name: !root.vm.showsFingerprint ? "lock.fill" : root.vm.succeeded ? "checkmark" : "touchid"
                    size: !root.vm.showsFingerprint ? 18 : root.vm.succeeded ? 20 : 24
                    weight: 2.4
                    color: !root.vm.showsFingerprint || root.vm.succeeded ? Theme.cautionInk : badge.accent

                    // A bounce whenever the match state changes.
                    property bool matched: root.vm.succeeded
                    onMatchedChanged: bounce.restart()
                    SequentialAnimation {
                        id: bounce
                        NumberAnimation { target: glyph; property: "scale"; to: 1.25; duration: 120; easing.type: Easing.OutQuad }
                        NumberAnimation { target: glyph; property: "scale"; to: 1; duration: 220; easing.type: Easing.OutBack }
                    }
                    // Breathes while it listens for a finger: a slow 2 s pulse at 20 frames a
                    // second, for half a minute after it starts listening and after each key or
                    // finger; then it holds still at full strength until the next one. A screen
                    // may sit locked for hours, and a still glyph costs nothing to draw.
                    readonly property bool listening: root.vm.showsFingerprint && !root.vm.succeeded
                                                      && !root.vm.reduceMotion
                    property bool stirred: true
                    readonly property bool breathing: listening && stirred
                    function stir() {
                        stirred = true
                        settle.restart()
                    }
                    onListeningChanged: if (listening) stir()
                    Connections {
                        target: root.vm
                        function onMissFlashChanged() { glyph.stir() }
                    }
                    Connections {
                        target: field
                        function onTextChanged() { glyph.stir() }
                    }
                    Timer {
                        id: settle
                        interval: 30000
                        running: glyph.breathing
                        onTriggered: glyph.stirred = false
                    }
                    // One of 40 steps of the pulse; a settled glyph finishes its pulse first, so
                    // it comes to rest at full strength rather than jumping there.
                    property int phase: 0
                    opacity: listening ? 0.725 + 0.275 * Math.cos(phase / 40 * 2 * Math.PI) : 1
                    Timer {
                        interval: 50
                        repeat: true
                        running: glyph.breathing || (glyph.listening && glyph.phase !== 0)
                        onTriggered: glyph.phase = (glyph.phase + 1) % 40
                    }
                }
            }
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.vm.userName
            color: "white"
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }

        Rectangle {
            id: capsule
            width: 260
            height: 36
            radius: 18
            color: Qt.rgba(1, 1, 1, 0.12)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, root.vm.wrong ? 0.45 : 0.18)
            property real shakeValue: root.vm.shakes
            Behavior on shakeValue { NumberAnimation { duration: 400; easing.type: Easing.Linear } }
            transform: Translate { x: root.shake(capsule.shakeValue) }

            TextInput {
                id: field
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.right: action.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                echoMode: TextInput.Password
                passwordCharacter: "\u25cf"
                inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                color: "white"
                selectionColor: Qt.rgba(1, 1, 1, 0.3)
                font.pixelSize: 14
                clip: true
                // No keys reach the field while a password is checked or its delay runs.
                enabled: !root.vm.checking
                maximumLength: root.vm.maxPasswordLength
                focus: true
                onAccepted: root.submit()
                Accessible.role: Accessible.EditableText
                Accessible.name: qsTr("Password")

                Text {
                    anchors.fill: parent
                    verticalAlignment: Text.AlignVCenter
                    visible: field.text === ""
                    text: qsTr("Enter Password")
                    color: Qt.rgba(1, 1, 1, 0.45)
                    font.pixelSize: 14
                    Accessible.ignored: true
                }
            }

            Item {
                id: action
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20

                // The spinner while a check or the delay after a wrong password runs.
                Item {
                    anchors.centerIn: parent
                    width: 16
                    height: 16
                    visible: root.vm.checking
                    Accessible.ignored: true
                    Repeater {
                        model: 8
                        Rectangle {
                            required property int index
                            x: 7
                            y: 0
                            width: 2
                            height: 5
                            radius: 1
                            color: "white"
                            opacity: 0.25 + 0.75 * index / 7
                            transform: Rotation { origin.x: 1; origin.y: 8; angle: index * 45 }
                        }
                    }
                    RotationAnimator on rotation {
                        running: root.vm.checking
                        from: 0
                        to: 360
                        duration: 1000
                        loops: Animation.Infinite
                    }
                }

                // The unlock button: a yellow disc with a dark arrow.
                Item {
                    id: unlockButton
                    anchors.fill: parent
                    visible: !root.vm.checking
                    enabled: field.text !== ""
                    opacity: enabled ? 1 : 0.4
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("Unlock")
                    Accessible.onPressAction: root.submit()

                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: Theme.caution
                    }
                    Symbol {
                        anchors.centerIn: parent
                        name: "arrow.right"
                        size: 14
                        weight: 2.6
                        color: Theme.cautionInk
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.submit()
                    }
                }
            }
        }

        // The hint line; a new text cross-fades over the old one.
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.max(hintA.implicitWidth, hintB.implicitWidth)
            height: hintA.implicitHeight
            property bool showA: true
            property string current: root.vm.hint
            Component.onCompleted: hintA.text = current
            onCurrentChanged: {
                if (showA) hintB.text = current
                else hintA.text = current
                showA = !showA
            }
            Text {
                id: hintA
                anchors.horizontalCenter: parent.horizontalCenter
                opacity: parent.showA ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 200 } }
                font.pixelSize: 12
                color: root.vm.wrong ? Qt.rgba(1.0, 0.6, 0.55, 1) : Qt.rgba(1, 1, 1, 0.6)
                Accessible.name: text
                Accessible.ignored: !parent.showA
            }
            Text {
                id: hintB
                anchors.horizontalCenter: parent.horizontalCenter
                opacity: parent.showA ? 0 : 1
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 200 } }
                font.pixelSize: 12
                color: hintA.color
                Accessible.name: text
                Accessible.ignored: parent.showA
            }
        }
    }

    // The keep-awake status line.
    Row {
        id: footer
        visible: root.vm.showsPrompt
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 6
        Accessible.role: Accessible.StaticText
        Accessible.name: root.vm.footerText

        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            name: root.vm.sessionActive ? "snowflake" : "moon.zzz"
            size: 13
            weight: 1.8
            color: Qt.rgba(1, 1, 1, 0.55)
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.vm.footerText
            font.pixelSize: 12
            color: Qt.rgba(1, 1, 1, 0.55)
            Accessible.ignored: true
        }
    }
}
