import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillmoth

// The control panel: start, stop and extend sessions, pick their length, switch the options,
// lock the screen, and reach the rarer settings under "More Options".
Rectangle {
    id: panel
    color: Theme.window
    implicitWidth: 320
    implicitHeight: column.implicitHeight + 32
    // Return starts a session while none runs.
    focus: true
    Keys.onReturnPressed: if (!Session.isActive) Panel.toggleKeepAwake()
    Keys.onEnterPressed: if (!Session.isActive) Panel.toggleKeepAwake()
    // The key "Quit Quillmoth" shows in the menus, while the panel (or its menu) has the keyboard.
    Shortcut {
        sequence: Panel.quitKey
        onActivated: Host.quit()
    }

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: 288
        spacing: 12

        // Header
        RowLayout {
            spacing: 10
            Layout.fillWidth: true
            AppBadge { active: Session.isActive }
            ColumnLayout {
                spacing: 1
                Layout.fillWidth: true
                Accessible.role: Accessible.StaticText
                Accessible.name: qsTr("Quillmoth, %1").arg(Panel.statusText)
                Text {
                    text: "QUILLMOTH"
                    font.family: Theme.condensedFamily
                    font.pixelSize: 19
                    font.weight: Font.Black
                    font.letterSpacing: 0.3
                    color: Theme.primary
                }
                Text {
                    text: Panel.statusText
                    font.pixelSize: 12
                    color: Theme.secondary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: true
                }
            }
            Button {
                id: moreButton
                implicitWidth: 28
                implicitHeight: 28
                padding: 0
                background: Item {}
                contentItem: Item {
                    Symbol { anchors.centerIn: parent; name: "ellipsis.circle"; size: 19; weight: 1.6; color: Theme.secondary }
                }
                Accessible.name: qsTr("More Options")
                ToolTip.text: qsTr("More Options")
                ToolTip.visible: hovered
                ToolTip.delay: 800
                Accessible.onPressAction: if (enabled) clicked()
                onClicked: {
                    // Built afresh at each opening, like the tray's quick menu.
                    moreMenu.items = Host.moreOptions()
                    moreMenu.open()
                }
                MoreOptionsMenu {
                    id: moreMenu
                    x: moreButton.width - width
                    y: moreButton.height
                    onChosen: (path) => Host.chooseMoreOption(path)
                }
            }
        }

        // Session area: the running session, or the duration to start with.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 104
            SessionCard {
                anchors.fill: parent
                visible: opacity > 0
                opacity: Session.isActive ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
            }
            DurationCard {
                anchors.fill: parent
                visible: opacity > 0
                opacity: Session.isActive ? 0 : 1
                Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
            }
        }

        // Primary and lock buttons
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            PrimaryButton {
                objectName: "primaryButton"
                Layout.fillWidth: true
                text: Panel.primaryTitle
                symbol: Session.isActive ? "stop.fill" : "sun.max.fill"
                destructive: Session.isActive
                Accessible.name: Panel.primaryAccessibleLabel
                Accessible.description: Panel.primaryHint
                onClicked: Panel.toggleKeepAwake()
            }
            SquareButton {
                objectName: "lockButton"
                symbol: "lock.fill"
                enabled: Panel.canLock
                opacity: enabled ? 1 : 0.4
                Accessible.name: qsTr("Lock Screen")
                Accessible.description: Panel.canLock ? qsTr("Covers the screen until you enter your password")
                                                      : Panel.lockUnavailableReason
                ToolTip.text: Panel.lockToolTip
                ToolTip.visible: hovered
                ToolTip.delay: 800
                onClicked: Host.lockScreen()
            }
        }

        // Why Lock is unavailable (a disabled button shows no tool tip)
        Text {
            objectName: "lockUnavailableHint"
            visible: !Panel.canLock && text !== ""
            text: Panel.lockUnavailableReason
            Layout.fillWidth: true
            font.pixelSize: 11
            color: Theme.secondary
            wrapMode: Text.WordWrap
        }

        // Options
        Card {
            tape: "right"
            Layout.fillWidth: true
            ColumnLayout {
                width: parent.width
                spacing: 10
                OptionRow {
                    Layout.fillWidth: true
                    symbol: "laptopcomputer"
                    title: qsTr("Awake with lid closed")
                    isOn: Settings.keepAwakeWithLidClosed
                    hint: Panel.lidHint
                    onToggled: (on) => Settings.keepAwakeWithLidClosed = on
                    detail: DetailWithAction {
                        text: Panel.lidText
                        quiet: Panel.lidHint !== ""
                        action: Panel.lidLinkText
                        label: Panel.lidLinkLabel
                        disabled: !Panel.lidLinkEnabled
                        onPerform: Panel.activateLidLink()
                    }
                }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.quaternary }
                OptionRow {
                    Layout.fillWidth: true
                    symbol: "display"
                    title: qsTr("Keep display on")
                    isOn: Settings.keepDisplayOn
                    hint: Panel.displayHint
                    onToggled: (on) => Settings.keepDisplayOn = on
                    detail: DetailWithAction { text: Panel.displayHint; quiet: true }
                }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.quaternary }
                OptionRow {
                    Layout.fillWidth: true
                    symbol: "power"
                    title: qsTr("Open at login")
                    isOn: LoginItem.isEnabled
                    hint: Panel.loginHint
                    onToggled: (on) => LoginItem.setEnabled(on)
                    detail: DetailWithAction {
                        text: Panel.loginText
                        quiet: Panel.loginHint !== ""
                    }
                }
            }
        }
    }

    component SessionCard: Card {
        tape: "left"
        RowLayout {
            anchors.fill: parent
            spacing: 16
            Item {
                Layout.preferredWidth: 72
                Layout.preferredHeight: 72
                Accessible.ignored: true
                ProgressRing {
                    anchors.fill: parent
                    lineWidth: 7
                    progress: Panel.progress
                }
                Symbol {
                    anchors.centerIn: parent
                    name: Panel.progress < 0 ? "infinity" : "snowflake"
                    size: 22
                    weight: 2.3
                    color: Theme.primary
                }
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Item {
                    Layout.fillWidth: true
                    implicitHeight: caption.implicitHeight
                    Eyebrow { id: caption; text: Panel.caption; Accessible.ignored: true }
                    Rectangle {
                        id: pill
                        anchors.left: caption.right
                        anchors.leftMargin: 6
                        anchors.verticalCenter: caption.verticalCenter
                        width: pillText.implicitWidth + 10
                        height: pillText.implicitHeight + 2
                        radius: 3
                        color: Theme.caution
                        opacity: Panel.extensionFlash !== "" ? 1 : 0
                        visible: opacity > 0
                        Behavior on opacity { NumberAnimation { duration: pill.opacity > 0 ? 300 : 150; easing.type: Easing.OutQuad } }
                        Text {
                            id: pillText
                            anchors.centerIn: parent
                            text: Panel.extensionFlash !== "" ? Panel.extensionFlash : pillText.text
                            font.pixelSize: 11
                            font.weight: Font.Bold
                            color: Theme.cautionInk
                        }
                    }
                }
                Text {
                    text: Panel.clockText
                    font.family: Theme.condensedFamily
                    font.pixelSize: 34
                    font.weight: Font.Black
                    color: Theme.primary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: Panel.caption
                    Accessible.description: Panel.clockAccessibleValue
                }
                RowLayout {
                    visible: Panel.progress >= 0
                    spacing: 6
                    Layout.topMargin: 2
                    Repeater {
                        model: Panel.extensions
                        ExtendButton {
                            required property var modelData
                            text: modelData.label
                            seconds: modelData.seconds
                        }
                    }
                }
                Text {
                    visible: Panel.progress < 0
                    text: Panel.sinceText
                    font.pixelSize: 11
                    color: Theme.secondary
                }
            }
        }
    }

    component ExtendButton: Button {
        id: extendButton
        property real seconds
        implicitHeight: 22
        leftPadding: 9
        rightPadding: 9
        topPadding: 2
        bottomPadding: 2
        font.pixelSize: 11
        Accessible.name: qsTr("Add %1").arg(Panel.spelledOut(seconds))
        Accessible.onPressAction: if (enabled) clicked()
        contentItem: Text { text: extendButton.text; font: extendButton.font; color: Theme.primary }
        background: Rectangle {
            radius: 5
            color: extendButton.down ? Theme.tertiary : Theme.quaternary
            border.width: 0.5
            border.color: Theme.tertiary
        }
        onClicked: Panel.extend(seconds, text)
    }

    component DurationCard: Card {
        id: durationCard
        tape: "left"
        // Choosing an end time of day instead of a length.
        property bool untilMode: false
        property string untilError: ""
        onVisibleChanged: if (!visible) { untilMode = false; untilError = "" }
        function startUntil() {
            untilError = Panel.startUntil(untilField.text)
            if (untilError === "") {
                untilMode = false
                untilField.clear()
            }
        }
        ColumnLayout {
            anchors.fill: parent
            spacing: durationCard.untilMode ? 8 : 10
            RowLayout {
                Layout.fillWidth: true
                Eyebrow { text: qsTr("Duration"); Layout.alignment: Qt.AlignBaseline }
                Item { Layout.fillWidth: true }
                Text {
                    text: (durationCard.untilMode ? qsTr("Until") : Panel.durationText).toUpperCase()
                    font.family: Theme.condensedFamily
                    font.pixelSize: 17
                    font.weight: Font.Black
                    color: Theme.primary
                    Layout.alignment: Qt.AlignBaseline
                }
            }
            RowLayout {
                spacing: 6
                Layout.fillWidth: true
                Accessible.role: Accessible.Grouping
                Accessible.name: qsTr("Duration presets")
                Repeater {
                    model: Panel.presets
                    PresetChip {
                        required property int modelData
                        Layout.fillWidth: true
                        text: Panel.chipLabel(modelData)
                        selected: !durationCard.untilMode && Panel.shownMinutes === modelData
                        Accessible.name: Panel.spelledOut(modelData * 60)
                        onClicked: Panel.choose(modelData)
                    }
                }
                PresetChip {
                    Layout.fillWidth: true
                    symbol: "infinity"
                    selected: !durationCard.untilMode && Panel.shownMinutes < 0
                    Accessible.name: qsTr("No time limit")
                    ToolTip.text: qsTr("No time limit")
                    ToolTip.visible: hovered
                    ToolTip.delay: 800
                    onClicked: Panel.choose(-1)
                }
                PresetChip {
                    Layout.fillWidth: true
                    symbol: "clock"
                    selected: durationCard.untilMode
                    Accessible.name: qsTr("Until…")
                    ToolTip.text: qsTr("Until a time of day")
                    ToolTip.visible: hovered
                    ToolTip.delay: 800
                    onClicked: {
                        durationCard.untilMode = !durationCard.untilMode
                        durationCard.untilError = ""
                        if (durationCard.untilMode)
                            untilField.forceActiveFocus()
                    }
                }
            }
            // The end time: "17:30" is today, or tomorrow once it has passed.
            RowLayout {
                visible: durationCard.untilMode
                Layout.fillWidth: true
                spacing: 6
                TextField {
                    id: untilField
                    Layout.fillWidth: true
                    implicitHeight: 20
                    topPadding: 0
                    bottomPadding: 0
                    font.pixelSize: 12
                    color: Theme.primary
                    placeholderText: qsTr("17:30")
                    placeholderTextColor: Theme.secondary
                    maximumLength: 5
                    inputMethodHints: Qt.ImhPreferNumbers
                    validator: RegularExpressionValidator { regularExpression: /[0-9]{1,2}:[0-9]{2}/ }
                    Accessible.name: qsTr("End time")
                    Accessible.description: durationCard.untilError
                    ToolTip.text: durationCard.untilError
                    ToolTip.visible: durationCard.untilError !== ""
                    onTextEdited: durationCard.untilError = ""
                    // Handled here, so Return does not reach the panel's own start.
                    Keys.onReturnPressed: durationCard.startUntil()
                    Keys.onEnterPressed: durationCard.startUntil()
                    Keys.onEscapePressed: durationCard.untilMode = false
                    background: Rectangle {
                        radius: 6
                        color: Theme.quaternary
                        border.width: durationCard.untilError !== "" ? 1 : 0
                        border.color: Theme.caution
                    }
                }
                PresetChip {
                    Layout.preferredWidth: 64
                    implicitHeight: 20
                    text: qsTr("Start")
                    Accessible.name: qsTr("Start until this time")
                    enabled: untilField.text !== ""
                    onClicked: durationCard.startUntil()
                }
            }
            Slider {
                id: slider
                visible: !durationCard.untilMode
                Layout.fillWidth: true
                from: 0
                to: Panel.sliderEnd
                stepSize: 1
                snapMode: Slider.SnapAlways
                value: Panel.sliderValue
                implicitHeight: 18
                Accessible.name: qsTr("Duration")
                Accessible.description: Panel.durationAccessibleValue
                onPressedChanged: {
                    if (pressed) {
                        Panel.beginDrag()
                    } else {
                        Panel.endDrag()
                        value = Qt.binding(() => Panel.sliderValue)
                    }
                }
                onMoved: Panel.moveSlider(value)
                // The keyboard and assistive technology set the value without a drag: stored at once.
                onValueChanged: {
                    if (!pressed && value !== Panel.sliderValue) {
                        Panel.moveSlider(value)
                        value = Qt.binding(() => Panel.sliderValue)
                    }
                }
                background: Rectangle {
                    x: slider.leftPadding
                    y: slider.topPadding + slider.availableHeight / 2 - height / 2
                    width: slider.availableWidth
                    height: 4
                    radius: 2
                    color: Theme.quaternary
                    Rectangle {
                        width: slider.visualPosition * parent.width
                        height: parent.height
                        radius: 2
                        color: Theme.caution
                    }
                }
                handle: Rectangle {
                    x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                    y: slider.topPadding + slider.availableHeight / 2 - height / 2
                    width: 16
                    height: 16
                    radius: 8
                    color: "white"
                    border.width: 0.5
                    border.color: Theme.tertiary
                }
            }
        }
    }
}
