# A class entering its room at once: the anchor and 32 viewers (the lesson's party programs, the viewers' accounts
# added to a copy of the demo route file) send their room entry together against the platform server, the hub server
# and nginx of one run; against one viewer entering alone. Heavy: each party is a whole client.
vk_add_class_bench(NAME class_entry LIBS PkgConfig::JSONCPP)
# The quick round starts three clients: alone, so a busy machine does not starve their steps.
set_tests_properties(bench.class_entry PROPERTIES RUN_SERIAL TRUE)
