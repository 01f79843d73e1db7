# The vendor road at the receiver, across two processes at the loopback hub server each with a PulseAudio server of its
# own: the sound's delay from the publisher's microphone to the viewer's speaker against the pictures' from the
# camera to the viewer's render callback (their difference is the sound's sync with the pictures).
vk_add_bench(NAME vendor_sound SOURCES ${CMAKE_CURRENT_LIST_DIR}/vendor_sound.cpp LIBS vk_test_support)
add_dependencies(vendor_sound hub_server zego_hub_child)
