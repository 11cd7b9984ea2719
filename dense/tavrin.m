% TAVRIN  placeholder help
