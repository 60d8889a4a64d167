#include "LayerShellAnchoring.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QWindow>
#include <QtWaylandClient/private/qwaylanddisplay_p.h>
#include <QtWaylandClient/private/qwaylandintegration_p.h>

#include <LayerShellQt/Window>

Q_LOGGING_CATEGORY(lcLayerShell, "com.tarnwick.quillmoth.layershell", QtInfoMsg)

namespace {
LayerShellQt::Window *layerOf(QWindow &window)
{
    return window.findChild<LayerShellQt::Window *>(QString(), Qt::FindDirectChildrenOnly);
}
} // namespace

bool LayerShellAnchoring::available() const
{
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        return false;
    auto *integration = QtWaylandClient::QWaylandIntegration::instance();
    QtWaylandClient::QWaylandDisplay *display = integration ? integration->display() : nullptr;
    return display && display->hasRegistryGlobal(QStringLiteral("zwlr_layer_shell_v1"));
}

void LayerShellAnchoring::anchor(QWindow &window, const EdgePlacement &placement)
{
    LayerShellQt::Window *layer = layerOf(window);
    if (!layer) {
        // Qt makes the window's shell surface anew at each showing, with the integration set
        // here: a hidden window, shown before or not, comes up as a layer surface.
        layer = LayerShellQt::Window::get(&window);
        layer->setScope(QStringLiteral("quillmoth-popover"));
        layer->setLayer(LayerShellQt::Window::LayerTop);
        layer->setExclusiveZone(0);
        layer->setKeyboardInteractivity(LayerShellQt::Window::KeyboardInteractivityOnDemand);
        layer->setScreenConfiguration(LayerShellQt::Window::ScreenFromQWindow);
        qCDebug(lcLayerShell) << "the popover is a layer surface";
    }
    LayerShellQt::Window::Anchors anchors;
    if (placement.edges & Qt::TopEdge)
        anchors |= LayerShellQt::Window::AnchorTop;
    if (placement.edges & Qt::BottomEdge)
        anchors |= LayerShellQt::Window::AnchorBottom;
    if (placement.edges & Qt::LeftEdge)
        anchors |= LayerShellQt::Window::AnchorLeft;
    if (placement.edges & Qt::RightEdge)
        anchors |= LayerShellQt::Window::AnchorRight;
    layer->setAnchors(anchors);
    layer->setMargins(placement.margins);
}

void LayerShellAnchoring::release(QWindow &window)
{
    delete layerOf(window);
    // The platform window keeps the layer integration: it is made again, with Qt's own, at the
    // next showing.
    if (window.handle())
        window.destroy();
}
