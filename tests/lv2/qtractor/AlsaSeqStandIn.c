/* An ALSA sequencer for machines without one (containers, CI): Qtractor opens no session unless
 * snd_seq_open succeeds. Loaded with LD_PRELOAD, these take the place of every sequencer call
 * Qtractor makes on the handle: a client with no peers, whose ports and queue accept everything
 * and never deliver an event. The info structures stay the real library's (their accessors work
 * on memory the caller owns). */
#include <alsa/asoundlib.h>
#include <errno.h>

static int handle;
static snd_seq_t* const seq = (snd_seq_t*) &handle;

int snd_seq_open (snd_seq_t** s, const char* name, int streams, int mode)
{
    (void) name, (void) streams, (void) mode;
    *s = seq;
    return 0;
}

int snd_seq_client_id (snd_seq_t* s)
{
    return (void) s, 128;
}
int snd_seq_alloc_queue (snd_seq_t* s)
{
    return (void) s, 0;
}
int snd_seq_poll_descriptors_count (snd_seq_t* s, short events)
{
    return (void) s, (void) events, 0;
}
int snd_seq_poll_descriptors (snd_seq_t* s, struct pollfd* p, unsigned int n, short e)
{
    return (void) s, (void) p, (void) n, (void) e, 0;
}
int snd_seq_event_input (snd_seq_t* s, snd_seq_event_t** ev)
{
    return (void) s, *ev = NULL, -EAGAIN;
}
int snd_seq_event_input_pending (snd_seq_t* s, int fetch)
{
    return (void) s, (void) fetch, 0;
}

/* Peers: none to list, so queries end at once. */
int snd_seq_query_next_client (snd_seq_t* s, snd_seq_client_info_t* i)
{
    return (void) s, (void) i, -ENOENT;
}
int snd_seq_query_next_port (snd_seq_t* s, snd_seq_port_info_t* i)
{
    return (void) s, (void) i, -ENOENT;
}
int snd_seq_query_port_subscribers (snd_seq_t* s, snd_seq_query_subscribe_t* q)
{
    return (void) s, (void) q, -ENOENT;
}
int snd_seq_get_any_client_info (snd_seq_t* s, int c, snd_seq_client_info_t* i)
{
    return (void) s, (void) c, (void) i, -ENOENT;
}
int snd_seq_get_any_port_info (snd_seq_t* s, int c, int p, snd_seq_port_info_t* i)
{
    return (void) s, (void) c, (void) p, (void) i, -ENOENT;
}

/* Everything else succeeds and does nothing. */
#define ACCEPT(name, ...)                                                                                    \
    int name (snd_seq_t* s, __VA_ARGS__)                                                                     \
    {                                                                                                        \
        return (void) s, 0;                                                                                  \
    }
int snd_seq_close (snd_seq_t* s)
{
    return (void) s, 0;
}
int snd_seq_drain_output (snd_seq_t* s)
{
    return (void) s, 0;
}
int snd_seq_drop_output (snd_seq_t* s)
{
    return (void) s, 0;
}
int snd_seq_drop_input (snd_seq_t* s)
{
    return (void) s, 0;
}
ACCEPT (snd_seq_set_client_name, const char* n)
ACCEPT (snd_seq_create_simple_port, const char* n, unsigned int c, unsigned int t)
ACCEPT (snd_seq_delete_simple_port, int p)
ACCEPT (snd_seq_free_queue, int q)
ACCEPT (snd_seq_event_output, snd_seq_event_t* e)
ACCEPT (snd_seq_event_output_direct, snd_seq_event_t* e)
ACCEPT (snd_seq_get_queue_status, int q, snd_seq_queue_status_t* st)
ACCEPT (snd_seq_get_queue_tempo, int q, snd_seq_queue_tempo_t* t)
ACCEPT (snd_seq_set_queue_tempo, int q, snd_seq_queue_tempo_t* t)
ACCEPT (snd_seq_set_queue_timer, int q, snd_seq_queue_timer_t* t)
ACCEPT (snd_seq_control_queue, int q, int type, int value, snd_seq_event_t* e)
ACCEPT (snd_seq_get_port_info, int p, snd_seq_port_info_t* i)
ACCEPT (snd_seq_set_port_info, int p, snd_seq_port_info_t* i)
ACCEPT (snd_seq_subscribe_port, snd_seq_port_subscribe_t* sub)
ACCEPT (snd_seq_unsubscribe_port, snd_seq_port_subscribe_t* sub)
ACCEPT (snd_seq_remove_events, snd_seq_remove_events_t* r)
