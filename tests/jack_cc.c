/* torvo-jack-cc PORT CC VALUE: one controller (channel 1) sent to the JACK MIDI input PORT, at
   the start of a cycle, then gone: a MIDI knob turned once, for the host tests. */
#include <jack/jack.h>
#include <jack/midiport.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static jack_port_t* out;
static unsigned char message[3] = { 0xB0, 0, 0 };
static atomic_int state; /* 0 waiting for the connection, 1 to send, 2 sent */

static int process (jack_nframes_t n, void* arg)
{
    (void) arg;
    void* buffer = jack_port_get_buffer (out, n);
    jack_midi_clear_buffer (buffer);
    if (atomic_load (&state) == 1 && jack_midi_event_write (buffer, 0, message, 3) == 0)
        atomic_store (&state, 2);
    return 0;
}

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        fprintf (stderr, "usage: torvo-jack-cc PORT CC VALUE\n");
        return 2;
    }
    message[1] = (unsigned char) (atoi (argv[2]) & 0x7F);
    message[2] = (unsigned char) (atoi (argv[3]) & 0x7F);
    jack_client_t* client = jack_client_open ("torvo-cc", JackNoStartServer, NULL);
    if (client == NULL)
    {
        fprintf (stderr, "torvo-jack-cc: no JACK server\n");
        return 1;
    }
    out = jack_port_register (client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback (client, process, NULL);
    if (out == NULL || jack_activate (client) != 0 || jack_connect (client, jack_port_name (out), argv[1]) != 0)
    {
        fprintf (stderr, "torvo-jack-cc: cannot connect to %s\n", argv[1]);
        jack_client_close (client);
        return 1;
    }
    atomic_store (&state, 1);
    for (int i = 0; i < 200 && atomic_load (&state) != 2; ++i)
        usleep (10000);
    usleep (200000); /* the cycle that carried it is over */
    const int sent = atomic_load (&state) == 2;
    jack_client_close (client);
    return sent ? 0 : 1;
}
