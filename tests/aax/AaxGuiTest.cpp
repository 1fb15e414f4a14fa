// Needs a display: CTest runs this executable under run-with-xvfb.sh.
#include "AaxFixture.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace
{
// A GUI object of the module, destroyed with the wrapper.
class Gui
{
public:
    // Calls the procedure once and takes over the object it returns.
    explicit Gui (TvAaxProcedure create)
        : object (static_cast<TvAaxGui*> (create()))
    {
    }
    ~Gui() { destroy(); }
    Gui (const Gui&) = delete;
    Gui& operator= (const Gui&) = delete;

    TvAaxGui* get() const { return object; }
    const TvAaxGuiFunctions& f() const { return *object->functions; }
    // Clearing the pointer lets a test destroy the GUI early without the destructor doing it a
    // second time. f() must not be used after this, since it reads the function table through the
    // pointer.
    void destroy()
    {
        if (object != nullptr)
            object->functions->destroy (object);
        object = nullptr;
    }

private:
    TvAaxGui* object;
};

// Keeps the order of the records, so comparing the result with a list checks the number of events,
// their kinds and their sequence at once.
std::vector<uint32_t> kindsOf (const std::vector<aaxhost::TraceRecord>& records)
{
    std::vector<uint32_t> kinds;
    for (const auto& record : records)
        kinds.push_back (record.kind);
    return kinds;
}

// Hosts install their own X error handler (the framework leaves it to them inside a plug-in); without
// one, Xlib ends the process on the first error the window manager-less test server answers.
class AaxGuiTest : public AaxHostTest
{
protected:
    // The handler goes in before the module is loaded and comes out after it is unloaded, so X
    // errors raised during either step are covered too.
    void SetUp() override
    {
        previousHandler = XSetErrorHandler (&AaxGuiTest::onXError);
        AaxHostTest::SetUp();
    }

    void TearDown() override
    {
        AaxHostTest::TearDown();
        XSetErrorHandler (previousHandler);
    }

private:
    // Returning from the handler is what lets the process go on; Xlib ignores the value returned.
    static int onXError (Display* display, XErrorEvent* event)
    {
        char text[128] = {};
        XGetErrorText (display, event->error_code, text, sizeof (text));
        std::fprintf (stderr, "X error (ignored, as hosts do): %s, request %d.%d, resource 0x%lx\n", text,
                      event->request_code, event->minor_code, event->resourceid);
        return 0;
    }

    XErrorHandler previousHandler = nullptr;
};

// The X11 parent of a window, asked over a connection of this test's own.
unsigned long parentWindowOf (unsigned long window)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 0;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    const bool ok = XQueryTree (display, window, &root, &parent, &children, &count) != 0;
    if (children != nullptr)
        XFree (children);
    XCloseDisplay (display);
    return ok ? parent : 0;
}
} // namespace

TEST_F (AaxGuiTest, GuiShowsTheEditorOfItsInstanceAndDeletesItWithTheView)
{
    aaxhost::Instance instance (effectParametersProcedure());
    // Creating the instance has just traced its processor, so the newest record is that one and
    // not the processor registration used. It has to be read before anything else adds a record.
    const auto processorSerial = trace.records.back().object;
    Gui gui (guiProcedure());
    ASSERT_EQ (gui.f().initialize (gui.get(), instance.get()), TVAAX_OK);
    EXPECT_EQ (api().canUnloadNow (&host), TVAAX_ERR_BUSY);

    // The second round shows that the same GUI object can open a view again after deleting one.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        const auto tracedBefore = trace.records.size();
        ASSERT_EQ (gui.f().createView (gui.get(), nullptr), TVAAX_OK);
        const auto created = trace.since (tracedBefore);
        ASSERT_EQ (kindsOf (created), std::vector<uint32_t>{TVAAX_TRACE_EDITOR_CREATED});
        // Ties the editor to this instance's processor rather than to some other one the module
        // might have made.
        EXPECT_EQ (created[0].processor, processorSerial);

        int32_t width = 0, height = 0;
        ASSERT_EQ (gui.f().getViewSize (gui.get(), &width, &height), TVAAX_OK);
        EXPECT_EQ (width, 400);
        EXPECT_EQ (height, 400);

        void* view = nullptr;
        ASSERT_EQ (gui.f().getNativeView (gui.get(), &view), TVAAX_OK);
        EXPECT_NE (view, nullptr) << "the editor is not on screen";

        // The host keeps the module's event loop going while the window is open; parameter changes
        // from the host meanwhile are fine.
        for (int tick = 0; tick < 5; ++tick)
        {
            // Sets 0.0, 0.1 and so on up to 0.4, all inside the normalised range.
            ASSERT_EQ (instance.set ("threshold", 0.1 * tick), TVAAX_OK);
            EXPECT_EQ (gui.f().timerWakeup (gui.get()), TVAAX_OK);
            juce::Thread::sleep (10);
        }

        EXPECT_EQ (gui.f().createView (gui.get(), nullptr), TVAAX_ERR_WRONG_STATE) << "one view at a time";
        ASSERT_EQ (gui.f().deleteView (gui.get()), TVAAX_OK);
        // Skipping one record passes over the editor's creation. A single deletion must follow,
        // which also proves that the refused second createView built no editor of its own.
        const auto deleted = trace.since (tracedBefore + 1);
        ASSERT_EQ (kindsOf (deleted), std::vector<uint32_t>{TVAAX_TRACE_EDITOR_DELETED});
        EXPECT_EQ (deleted[0].object, created[0].object);

        // Without a view the two getters differ: the native view is reported as null with success,
        // while asking for the size is an error.
        ASSERT_EQ (gui.f().getNativeView (gui.get(), &view), TVAAX_OK);
        EXPECT_EQ (view, nullptr);
        EXPECT_EQ (gui.f().getViewSize (gui.get(), &width, &height), TVAAX_ERR_WRONG_STATE);
    }
}

TEST_F (AaxGuiTest, EditorViewSitsInsideTheHostsWindow)
{
    // Declared before the GUI and therefore destroyed after it, so the parent window still exists
    // while the module takes its view down.
    juce::Component hostWindow;
    hostWindow.setSize (400, 400);
    hostWindow.addToDesktop (0);
    hostWindow.setVisible (true);
    ASSERT_NE (hostWindow.getPeer(), nullptr);
    void* parent = hostWindow.getPeer()->getNativeHandle();

    aaxhost::Instance instance (effectParametersProcedure());
    Gui gui (guiProcedure());
    ASSERT_EQ (gui.f().initialize (gui.get(), instance.get()), TVAAX_OK);
    ASSERT_EQ (gui.f().createView (gui.get(), parent), TVAAX_OK);
    ASSERT_EQ (gui.f().timerWakeup (gui.get()), TVAAX_OK);

    void* view = nullptr;
    ASSERT_EQ (gui.f().getNativeView (gui.get(), &view), TVAAX_OK);
    ASSERT_NE (view, nullptr);
    // Getting the parent itself back would mean no window of the editor's own; the parent query
    // below then checks that the view is a direct child.
    EXPECT_NE (view, parent);
    EXPECT_EQ (parentWindowOf (reinterpret_cast<unsigned long> (view)),
               reinterpret_cast<unsigned long> (parent));
}

TEST_F (AaxGuiTest, DeletingTheInstanceWithItsWindowOpenDeletesTheEditorFirst)
{
    aaxhost::Instance instance (effectParametersProcedure());
    Gui gui (guiProcedure());
    ASSERT_EQ (gui.f().initialize (gui.get(), instance.get()), TVAAX_OK);
    ASSERT_EQ (gui.f().createView (gui.get(), nullptr), TVAAX_OK);
    // Taken after the view is open, so the records that follow come from destroying the instance
    // alone.
    const auto tracedBefore = trace.records.size();

    instance.destroy();

    const auto traced = trace.since (tracedBefore);
    // The list is compared in order: the editor has to go before the processor, because an editor
    // refers to its processor until it is deleted.
    ASSERT_EQ (kindsOf (traced),
               (std::vector<uint32_t>{TVAAX_TRACE_EDITOR_DELETED, TVAAX_TRACE_PROCESSOR_DELETED}));
    EXPECT_FALSE (traced[1].editorStillOpen);

    // The GUI outlives its instance harmlessly.
    EXPECT_EQ (gui.f().createView (gui.get(), nullptr), TVAAX_ERR_WRONG_STATE);
    EXPECT_EQ (gui.f().timerWakeup (gui.get()), TVAAX_OK);
    // Destroyed by hand so that the counts below include whatever the GUI does on its way out.
    gui.destroy();
    EXPECT_EQ (trace.count (TVAAX_TRACE_EDITOR_CREATED), trace.count (TVAAX_TRACE_EDITOR_DELETED));
}

TEST_F (AaxGuiTest, DeletingTheGuiWithItsWindowOpenLeavesTheInstanceWorking)
{
    aaxhost::Instance instance (effectParametersProcedure());
    {
        // The inner scope ends with the view still open, so the GUI's own destruction has to
        // delete the editor.
        Gui gui (guiProcedure());
        ASSERT_EQ (gui.f().initialize (gui.get(), instance.get()), TVAAX_OK);
        ASSERT_EQ (gui.f().createView (gui.get(), nullptr), TVAAX_OK);
    }
    EXPECT_EQ (trace.count (TVAAX_TRACE_EDITOR_DELETED), 1);
    EXPECT_EQ (trace.count (TVAAX_TRACE_PROCESSOR_DELETED), 1) << "only registration's processor is gone";

    // A new GUI can attach to the same instance.
    Gui next (guiProcedure());
    // Succeeds only if the first GUI released its hold on the instance, as an instance accepts one
    // GUI at a time.
    EXPECT_EQ (next.f().initialize (next.get(), instance.get()), TVAAX_OK);
    EXPECT_EQ (next.f().createView (next.get(), nullptr), TVAAX_OK);
}

TEST_F (AaxGuiTest, GuiAttachesOnlyToOneLiveInstanceOfThisModule)
{
    aaxhost::Instance instance (effectParametersProcedure());
    Gui gui (guiProcedure());
    EXPECT_EQ (gui.f().createView (gui.get(), nullptr), TVAAX_ERR_WRONG_STATE) << "no instance yet";
    // The refusal leaves the GUI unattached, which is why the valid initialize further down can
    // still succeed.
    EXPECT_EQ (gui.f().initialize (gui.get(), nullptr), TVAAX_ERR_NULL_ARGUMENT);

    // Something that looks like an instance but is not one of the module's.
    TvAaxEffectParameters impostor{instance.get()->functions};
    // The impostor carries the genuine function table, so the module can't recognise its instances
    // by that table; it has to know the objects themselves.
    EXPECT_EQ (gui.f().initialize (gui.get(), &impostor), TVAAX_ERR_UNKNOWN_ID);

    ASSERT_EQ (gui.f().initialize (gui.get(), instance.get()), TVAAX_OK);
    EXPECT_EQ (gui.f().initialize (gui.get(), instance.get()), TVAAX_ERR_WRONG_STATE);

    Gui second (guiProcedure());
    // Both directions are covered: a GUI that already has an instance is refused above, and here
    // an instance that already has a GUI.
    EXPECT_EQ (second.f().initialize (second.get(), instance.get()), TVAAX_ERR_WRONG_STATE);
    // Neither attaching nor a refused createView builds an editor; that waits for a createView
    // that succeeds.
    EXPECT_EQ (trace.count (TVAAX_TRACE_EDITOR_CREATED), 0);
}
