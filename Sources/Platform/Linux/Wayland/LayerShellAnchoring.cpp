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
        // The shell integration is chosen when the platform window is made: an ordinary window
        // shown before is made again as a layer surface.
        if (window.handle())
            window.destroy();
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
    // Made again with Qt's own shell integration at the next showing.
    if (window.handle())
        window.destroy();
}
