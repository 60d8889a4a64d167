/*
 * Exports a tree of quick-menu items as a com.canonical.dbusmenu object that tray hosts read.
 * setItems flattens the items depth first into nodes_, where node 0 is the root and each node
 * keeps its property map, a slash-separated path of item positions and the indexes of its
 * children. Host-visible ids come from node indexes through idOf and indexOf, and firstId_ moves
 * past the old ids on every rebuild so ids from an older layout stop resolving. The adaptor
 * forwards each D-Bus method here, unknown ids are answered with UnknownId, and a click comes back
 * to the program as itemChosen carrying the item's path, queued after the reply.
 */
#include "DBusMenuExport.h"

#include <QGuiApplication>
#include <QKeySequence>

DBusMenuExport::DBusMenuExport(QObject *parent) : QObject(parent)
{
    registerTrayDBusTypes();
    // The adaptor is a child of this object, so it is destroyed with it, and it relays
    // layoutUpdated to the bus as LayoutUpdated.
    new DBusMenuAdaptor(this);
    // nodes_ is still empty here, so the sameness check is skipped: this builds the lone root and
    // moves revision_ from 1 to 2. From then on nodes_ always holds at least the root.
    setItems({});
}

QVariantMap DBusMenuExport::itemProperties(const QuickMenu::Item &item)
{
    using Kind = QuickMenu::Item::Kind;
    QVariantMap properties;
    if (item.kind == Kind::separator) {
        properties[QStringLiteral("type")] = QStringLiteral("separator");
        return properties;
    }
    // An underscore marks the access key in dbusmenu labels; a literal one is doubled.
    QString label = item.title;
    // For example, "Save_As" is sent as "Save__As".
    label.replace(u'_', QStringLiteral("__"));
    properties[QStringLiteral("label")] = label;
    // Label items are sent disabled, so hosts draw them but do not let them be clicked.
    if (item.kind == Kind::label)
        properties[QStringLiteral("enabled")] = false;
    if (item.kind == Kind::submenu)
        properties[QStringLiteral("children-display")] = QStringLiteral("submenu");
    // Only checkable actions get a checkmark; toggle-state is 1 for Check::on and 0 for any other
    // check state.
    if (item.kind == Kind::action && QuickMenu::isCheckable(item.action)) {
        properties[QStringLiteral("toggle-type")] = QStringLiteral("checkmark");
        properties[QStringLiteral("toggle-state")] = item.check == QuickMenu::Check::on ? 1 : 0;
    }
    const QKeySequence keys = QuickMenu::keySequence(item.shortcut);
    // An item without a shortcut gets no "shortcut" key at all, rather than an empty list.
    if (!keys.isEmpty())
        properties[QStringLiteral("shortcut")] = QVariant::fromValue(shortcutKeys(keys));
    return properties;
}

DBusMenuShortcut DBusMenuExport::shortcutKeys(const QKeySequence &sequence)
{
    DBusMenuShortcut chords;
    // Each chord of the sequence becomes one list of names, with modifiers in the fixed order
    // Control, Alt, Shift, Super and the key last. For example, Ctrl+Shift+S gives
    // [["Control","Shift","S"]], and a two-chord sequence gives two lists.
    for (int i = 0; i < sequence.count(); ++i) {
        const QKeyCombination combination = sequence[i];
        const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
        QStringList names;
        if (modifiers & Qt::ControlModifier)
            names << QStringLiteral("Control");
        if (modifiers & Qt::AltModifier)
            names << QStringLiteral("Alt");
        if (modifiers & Qt::ShiftModifier)
            names << QStringLiteral("Shift");
        if (modifiers & Qt::MetaModifier)
            names << QStringLiteral("Super");
        // The key is rebuilt without its modifiers, so its text holds only the key name and the
        // modifiers are not repeated.
        names << QKeySequence(combination.key()).toString(QKeySequence::PortableText);
        chords << names;
    }
    return chords;
}

void DBusMenuExport::setItems(const QList<QuickMenu::Item> &items)
{
    // When the items are unchanged, ids and the revision stay as they are and hosts need not read
    // again. The check needs a root to exist, so the first call always builds.
    if (!nodes_.isEmpty() && QuickMenu::sameItems(items, items_))
        return;
    items_ = items;
    if (!nodes_.isEmpty())
        firstId_ += int(nodes_.size()) - 1;
    nodes_.clear();
    Node root;
    root.properties[QStringLiteral("children-display")] = QStringLiteral("submenu");
    nodes_.append(root);
    addNodes(items_, 0, QString());
    ++revision_;
    // Parent 0 tells hosts that the whole menu changed.
    emit layoutUpdated(revision_, 0);
}

void DBusMenuExport::addNodes(const QList<QuickMenu::Item> &items, int parent, const QString &prefix)
{
    // Each node is appended before its submenu is walked, so indexes run depth first and a child's
    // index is always above its parent's. For example, the third item in the submenu of the second
    // top-level item gets the path "1/2".
    for (qsizetype i = 0; i < items.size(); ++i) {
        const int index = int(nodes_.size());
        const QString path = prefix + QString::number(i);
        nodes_.append(Node{itemProperties(items[i]), path, {}});
        nodes_[parent].children.append(index);
        if (items[i].kind == QuickMenu::Item::Kind::submenu)
            addNodes(items[i].submenu, index, path + u'/');
    }
}

qsizetype DBusMenuExport::indexOf(int id) const
{
    if (id == 0)
        return 0;
    // This is the inverse of idOf, done in 64 bits so the subtraction cannot overflow. With
    // firstId_ 4, id 5 maps to index 2, while id 2 from an older layout maps to -1 and so to -1.
    const qint64 index = qint64(id) - firstId_ + 1;
    return index >= 1 && index < nodes_.size() ? qsizetype(index) : -1;
}

DBusMenuLayoutItem DBusMenuExport::layoutOf(int index, int depth, const QStringList &names) const
{
    const Node &node = nodes_[index];
    DBusMenuLayoutItem out;
    out.id = idOf(index);
    // An empty list of names asks for every property.
    if (names.isEmpty()) {
        out.properties = node.properties;
    } else {
        for (const QString &name : names) {
            if (node.properties.contains(name))
                out.properties[name] = node.properties[name];
        }
    }
    // Depth 0 returns the node without children. A negative depth means unlimited and stays -1 on
    // every level, while a positive depth counts down by one per level.
    if (depth != 0) {
        for (int child : node.children)
            out.children.append(layoutOf(child, depth < 0 ? -1 : depth - 1, names));
    }
    return out;
}

void DBusMenuExport::refuseUnknownId(int id)
{
    // When this is called directly from C++ rather than during a D-Bus call, nothing is sent.
    // During a call, the error replaces the normal reply, so the value the method returns
    // afterwards is not sent.
    if (calledFromDBus())
        sendErrorReply(QStringLiteral("com.canonical.dbusmenu.UnknownId"),
                       QStringLiteral("No menu item with id %1").arg(id));
}

uint DBusMenuExport::layout(int parentId, int depth, const QStringList &names, DBusMenuLayoutItem &out)
{
    if (!knows(parentId)) {
        refuseUnknownId(parentId);
        // For an unknown id, out is left untouched.
        return revision_;
    }
    out = layoutOf(int(indexOf(parentId)), depth, names);
    return revision_;
}

DBusMenuItemPropertiesList DBusMenuExport::groupProperties(const QList<int> &ids, const QStringList &names)
{
    DBusMenuItemPropertiesList list;
    QList<int> wanted = ids;
    // An empty id list asks for every node, the root included.
    if (wanted.isEmpty()) {
        for (qsizetype index = 0; index < nodes_.size(); ++index)
            wanted << idOf(index);
    }
    for (int id : wanted) {
        // Unknown ids are left out of the list rather than answered with an error.
        if (knows(id))
            list.append({id, layoutOf(int(indexOf(id)), 0, names).properties});
    }
    return list;
}

QDBusVariant DBusMenuExport::property(int id, const QString &name)
{
    if (!knows(id)) {
        refuseUnknownId(id);
        return QDBusVariant(QString());
    }
    // A property the item lacks is answered with an empty string.
    return QDBusVariant(nodes_[indexOf(id)].properties.value(name, QString()));
}

bool DBusMenuExport::event(int id, const QString &eventId)
{
    if (!knows(id))
        return false;
    // Only a "clicked" event on a non-root item does anything. Other events on known ids still
    // count as handled. The path is copied now, because the node may be gone by the time the
    // queued call runs.
    if (eventId == QLatin1String("clicked") && id != 0) {
        // After the reply: the item's work may rebuild this menu or end the program.
        const QString path = nodes_[indexOf(id)].path;
        QMetaObject::invokeMethod(
            this, [this, path] { emit itemChosen(path); }, Qt::QueuedConnection);
    }
    return true;
}

bool DBusMenuExport::aboutToShow(int id)
{
    if (!knows(id))
        return false;
    if (id != 0)
        return false; // submenus are refreshed with the whole menu
    // If a handler of menuAboutToShow calls setItems with different items, revision_ rises and the
    // host is told to read the layout again.
    const uint before = revision_;
    emit menuAboutToShow(); // may give new items right away
    return revision_ != before;
}

DBusMenuAdaptor::DBusMenuAdaptor(DBusMenuExport *menu) : QDBusAbstractAdaptor(menu), menu_(menu)
{
    // LayoutUpdated carries the revision and parent through unchanged.
    connect(menu, &DBusMenuExport::layoutUpdated, this, &DBusMenuAdaptor::LayoutUpdated);
}

QString DBusMenuAdaptor::textDirection()
{
    // The application's layout direction sets the direction reported to hosts, "rtl" or "ltr".
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr");
}

uint DBusMenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                                DBusMenuLayoutItem &layout)
{
    return menu_->layout(parentId, recursionDepth, propertyNames, layout);
}

DBusMenuItemPropertiesList DBusMenuAdaptor::GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames)
{
    return menu_->groupProperties(ids, propertyNames);
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString &name) { return menu_->property(id, name); }

void DBusMenuAdaptor::Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp)
{
    Q_UNUSED(data);
    Q_UNUSED(timestamp);
    // A click on an item of an older menu does nothing, and the host hears why.
    if (!menu_->event(id, eventId))
        menu_->refuseUnknownId(id);
}

// Unlike Event, unknown ids are collected and returned rather than sent back as an error reply.
QList<int> DBusMenuAdaptor::EventGroup(const DBusMenuEventList &events)
{
    QList<int> idErrors;
    for (const DBusMenuEvent &event : events) {
        if (!menu_->event(event.id, event.eventId))
            idErrors << event.id;
    }
    return idErrors;
}

bool DBusMenuAdaptor::AboutToShow(int id)
{
    // Checked here first, because aboutToShow also returns false for known ids that need no
    // update.
    if (!menu_->knows(id)) {
        menu_->refuseUnknownId(id);
        return false;
    }
    return menu_->aboutToShow(id);
}

QList<int> DBusMenuAdaptor::AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors)
{
    QList<int> updatesNeeded;
    for (int id : ids) {
        // groupProperties on a known id always returns exactly one entry, so an id lands in
        // idErrors only when the export does not know it.
        if (menu_->aboutToShow(id))
            updatesNeeded << id;
        else if (id < 0 || menu_->groupProperties({id}, {}).isEmpty())
            idErrors << id;
    }
    return updatesNeeded;
}
