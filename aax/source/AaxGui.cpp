/*
 * Puts a processor's editor on screen for the host. A GUI is created alone, tied to one effect
 * instance by initialize, and only then can createView build the editor. Either side may go first:
 * the GUI detaches itself, or the instance calls instanceGoing, and both ways delete the editor
 * while the processor still exists.
 */
#include "AaxGui.h"

#include "AaxEffectParameters.h"
#include "AaxMessageLoop.h"
#include "AaxModule.h"

namespace torvale::aax
{
namespace
{
template <typename Method, Method method>
struct Thunk;

template <typename... Args, TvAaxResult (GuiInstance::*method) (Args...)>
struct Thunk<TvAaxResult (GuiInstance::*) (Args...), method>
{
    // Rejects null, then casts unchecked, so the handle must come from create.
    static TvAaxResult call (TvAaxGui* self, Args... args)
    {
        if (self == nullptr)
            return TVAAX_ERR_NULL_ARGUMENT;
        return (static_cast<GuiInstance*> (self)->*method) (args...);
    }
};

#define TORVALE_AAX_GUI_THUNK(name) &Thunk<decltype (&GuiInstance::name), &GuiInstance::name>::call

void destroyGui (TvAaxGui* self)
{
    delete static_cast<GuiInstance*> (self);
}

// Order must follow the fields of TvAaxGuiFunctions.
const TvAaxGuiFunctions functionTable{
    &destroyGui,
    TORVALE_AAX_GUI_THUNK (initialize),
    TORVALE_AAX_GUI_THUNK (createView),
    TORVALE_AAX_GUI_THUNK (getViewSize),
    TORVALE_AAX_GUI_THUNK (getNativeView),
    TORVALE_AAX_GUI_THUNK (deleteView),
    TORVALE_AAX_GUI_THUNK (timerWakeup),
};
} // namespace

TvAaxGui* GuiInstance::create()
{
    auto* gui = new GuiInstance();
    TvAaxGui* handle = gui;
    Module::get().addObject (handle);
    return handle;
}

GuiInstance::GuiInstance()
    : TvAaxGui{&functionTable}
{
}

GuiInstance::~GuiInstance()
{
    Module::get().removeObject (static_cast<TvAaxGui*> (this));
    // The editor goes before detaching, while effect still leads to its processor.
    deleteEditor();
    if (effect != nullptr)
        effect->detachGui (*this);
}

TvAaxResult GuiInstance::initialize (TvAaxEffectParameters* handle)
{
    if (handle == nullptr)
        return TVAAX_ERR_NULL_ARGUMENT;
    if (effect != nullptr)
        return TVAAX_ERR_WRONG_STATE;

    // Resolves the handle through the module, so one that is not a live instance is refused.
    auto* instance = EffectInstance::fromHandle (handle);
    if (instance == nullptr)
        return TVAAX_ERR_UNKNOWN_ID;
    if (!instance->attachGui (*this))
        return TVAAX_ERR_WRONG_STATE;

    // Set only after attachGui accepts, so a refused GUI can try again.
    effect = instance;
    return TVAAX_OK;
}

TvAaxResult GuiInstance::createView (void* nativeParent)
{
    // One editor at a time; deleteView must come before a second createView.
    if (effect == nullptr || editor != nullptr)
        return TVAAX_ERR_WRONG_STATE;

    auto& processor = effect->getProcessor();
    if (!processor.hasEditor())
        return TVAAX_ERR_UNSUPPORTED;

    editor.reset (processor.createEditorIfNeeded());
    if (editor == nullptr)
        return TVAAX_ERR_UNSUPPORTED;

    // The serial is kept so the deletion trace can name the same editor.
    editorSerial = Module::get().nextSerial();
    Module::get().trace (TVAAX_TRACE_EDITOR_CREATED, editorSerial, effect->getProcessorSerial());

    editor->setVisible (true);
    // With a parent the editor is embedded without decoration; otherwise it gets its own window.
    if (nativeParent != nullptr)
        editor->addToDesktop (0, nativeParent);
    else
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar |
                              juce::ComponentPeer::windowHasCloseButton |
                              juce::ComponentPeer::windowAppearsOnTaskbar);
    return TVAAX_OK;
}

TvAaxResult GuiInstance::getViewSize (int32_t* width, int32_t* height)
{
    if (width == nullptr || height == nullptr)
        return TVAAX_ERR_NULL_ARGUMENT;
    if (editor == nullptr)
        return TVAAX_ERR_WRONG_STATE;

    *width = editor->getWidth();
    *height = editor->getHeight();
    return TVAAX_OK;
}

TvAaxResult GuiInstance::getNativeView (void** nativeView)
{
    if (nativeView == nullptr)
        return TVAAX_ERR_NULL_ARGUMENT;

    // No editor or no peer gives null with TVAAX_OK, not an error.
    auto* peer = editor != nullptr ? editor->getPeer() : nullptr;
    *nativeView = peer != nullptr ? peer->getNativeHandle() : nullptr;
    return TVAAX_OK;
}

TvAaxResult GuiInstance::deleteView()
{
    deleteEditor();
    return TVAAX_OK;
}

TvAaxResult GuiInstance::timerWakeup()
{
    // The host's periodic call drives the message loop, even with no view open.
    serviceMessageLoop();
    return TVAAX_OK;
}

void GuiInstance::instanceGoing()
{
    // Must precede clearing effect, which deleteEditor needs to reach the processor.
    deleteEditor();
    effect = nullptr;
}

void GuiInstance::deleteEditor()
{
    // Makes repeated deletion harmless, as when deleteView is followed by destruction.
    if (editor == nullptr)
        return;

    // The framework's processor keeps a plain pointer to its editor: clear it before the editor goes.
    if (effect != nullptr)
        effect->getProcessor().editorBeingDeleted (editor.get());
    editor.reset();
    Module::get().trace (TVAAX_TRACE_EDITOR_DELETED, editorSerial,
                         effect != nullptr ? effect->getProcessorSerial() : 0);
}
} // namespace torvale::aax
