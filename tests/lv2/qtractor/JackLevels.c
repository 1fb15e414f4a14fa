/* Plays a tone and then noise into a host's JACK inputs and measures what comes back from its
 * outputs: the gain, in dB, the signal took through the host's track. Usage:
 *   jack-levels <seconds per signal> <host input port> <host output port>
 * (ports by full name, e.g. Qtractor:Master/in_1). Prints "tone <dB> noise <dB>" and exits 0, or a
 * message and 1 when JACK or the ports are missing or nothing came back. */
#include <jack/jack.h>
#include <math.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static jack_port_t *out, *in;
static double rate;
static long framesPerSignal, settleFrames, frame;
static double sumIn[2], sumOut[2];
static unsigned noiseState = 12345;
static atomic_int finished;

static float next (int signal)
{
    if (signal == 0)
        return 0.5f * (float) sin (2.0 * M_PI * 1000.0 * (double) frame / rate); /* -6 dBFS peak */
    noiseState = noiseState * 1664525u + 1013904223u;                            /* -60 dBFS RMS */
    return (float) (((double) noiseState / 4294967296.0 - 0.5) * sqrt (12.0) * 0.001);
}

static int process (jack_nframes_t n, void* arg)
{
    (void) arg;
    float* o = jack_port_get_buffer (out, n);
    const float* i = jack_port_get_buffer (in, n);
    for (jack_nframes_t k = 0; k < n; ++k, ++frame)
    {
        const int signal = (int) (frame / framesPerSignal);
        if (signal > 1)
        {
            o[k] = 0.0f;
            atomic_store (&finished, 1);
            continue;
        }
        o[k] = next (signal);
        /* The gate opens, holds and closes within the settling time; the rest is measured. */
        if (frame % framesPerSignal >= settleFrames)
        {
            sumIn[signal] += (double) o[k] * o[k];
            sumOut[signal] += (double) i[k] * i[k];
        }
    }
    return 0;
}

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        fprintf (stderr, "usage: %s <seconds per signal> <host input port> <host output port>\n", argv[0]);
        return 1;
    }
    jack_client_t* client = jack_client_open ("levels", JackNoStartServer, NULL);
    if (client == NULL)
    {
        fprintf (stderr, "no JACK server\n");
        return 1;
    }
    rate = jack_get_sample_rate (client);
    framesPerSignal = (long) (atof (argv[1]) * rate);
    settleFrames = framesPerSignal / 2;
    out = jack_port_register (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    in = jack_port_register (client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (client, process, NULL);
    /* Counting starts once both connections stand, so every measured frame went through the host. */
    frame = -(long) rate / 4;
    if (jack_activate (client) != 0 || jack_connect (client, jack_port_name (out), argv[2]) != 0 ||
        jack_connect (client, argv[3], jack_port_name (in)) != 0)
    {
        fprintf (stderr, "cannot connect to %s and %s\n", argv[2], argv[3]);
        return 1;
    }
    while (!atomic_load (&finished))
        usleep (10000);
    jack_client_close (client);
    if (sumOut[0] <= 0.0)
    {
        fprintf (stderr, "nothing came back from %s\n", argv[3]);
        return 1;
    }
    printf ("tone %.2f noise %.2f\n", 10.0 * log10 (sumOut[0] / sumIn[0]),
            sumOut[1] > 0.0 ? 10.0 * log10 (sumOut[1] / sumIn[1]) : -999.0);
    return 0;
}
